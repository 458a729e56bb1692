// The observability collector of the agent environment: reads the observability agent's
// websocket and posts its data to the agent-platform dispatcher. Until the component lands this is
// an inert stand-in: it logs that it started, keeps no state and ends with its context.
#pragma once

#include <memory>
#include <string>

#include "base/sync/context.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "util/recoverable/recoverable.h"

namespace peldor::wsdatacollector {

struct Config {
  std::string ObsEndpointUrl;
  std::string Username;
  std::string AgentSessionID;
  // The websocket dialer's compression; the collector dials without it.
  bool EnableCompression = false;
  std::shared_ptr<oapdatadispatcher::Interface> OapDataDispatcher;
  std::string PeldorAgentContext;
  util::recoverable::ActionOnPanic ActionOnPanic;
};

void StartObsDataCollector(const base::Context& ctx, const Config& config);

}  // namespace peldor::wsdatacollector
