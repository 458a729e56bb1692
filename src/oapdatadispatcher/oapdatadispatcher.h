// The agent-platform dispatcher (agent environment): writes sample payloads to the platform's
// websockets. Until the component lands this is an inert stand-in: it logs that it started, keeps
// no state and ends with its context.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/sync/context.h"
#include "base/sync/done.h"
#include "inventory/agenthelper/agenthelper.h"
#include "util/recoverable/recoverable.h"

namespace peldor::oapdatadispatcher {

class Interface {
 public:
  virtual ~Interface() = default;
};

struct Join {
  base::DoneSignal Shutdown;
};

struct Config {
  base::Context Ctx{};
  base::Context WorkerCtx{};
  std::shared_ptr<inventory::agenthelper::AgentHelper> AgentHelper{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  std::string GatewayID{};
  std::string SddcID{};
  std::string SltGUID{};
  std::optional<int> HostDataChannelSize{};
  std::optional<int> ObservabilityDataChannelSize{};
  std::optional<int> NaxtDataChannelSize{};
  std::optional<int> GwSpanDataChannelSize{};
  std::optional<int> HostWSSWorkerCount{};
  std::optional<int> ObservabilityWSSWorkerCount{};
  std::optional<int> NaxtWSSWorkerCount{};
  std::optional<int> GwSpanWSSWorkerCount{};
  std::optional<bool> WSSDisableCompression{};
  int KXQTokenRenewalInterval = 0;
  int KXQTokenRenewalRetryInterval = 0;
  int WSSConnRetryInterval = 0;
  // The proxy's URL; its password is a secret, never logged.
  std::string ProxyURL{};
  std::string OrlakWebSocketBaseURL{};
  std::string MetricsProxyHostName{};
  int TcpConnRetryInterval = 0;
};

struct Handles {
  std::shared_ptr<Interface> dispatcher;
  Join join;
};

// Throws base::Panic "Error: Arguments cannot be nil, ..." on an absent member.
Handles Start(const Config& config);

}  // namespace peldor::oapdatadispatcher
