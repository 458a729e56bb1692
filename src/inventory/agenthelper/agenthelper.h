// What the agent-platform dispatcher needs of the appliance helper: the token of the KXQ
// cloud-services platform, asked for anew at every renewal. The token is a secret: never logged.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"

namespace peldor::inventory::agenthelper {

class AgentHelper {
 public:
  virtual ~AgentHelper() = default;
  // Safe from any thread.
  virtual base::Result<std::string> GetKXQToken(const base::Context& ctx) = 0;
};

}  // namespace peldor::inventory::agenthelper
