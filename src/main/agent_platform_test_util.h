// For start-up tests in the agent environment: a management server the inventory logs in to, a
// discovery agent that registers it and hands out a SAML token, and the environment of an agent
// that works with them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/json/escape.h"
#include "main/peldor_process_test_util.h"
#include "testing/discovery_agent.h"
#include "testing/saml_assertion.h"

namespace peldor::startuptest {

class AgentPlatform {
 public:
  AgentPlatform() {
    PrepareMgmtServer(server_, "user", "pass");
    std::string tokenAnswer = "{\"token\":";
    base::json::AppendQuoted(tokenAnswer, testing::SamlAssertion({}));
    tokenAnswer += "}";
    testing::DiscoveryAgentOptions options;
    options.password = "agent-session";
    options.slt_id = kSltId;
    options.endpoint_url = server_.Url();
    agent_ = std::make_unique<testing::DiscoveryAgent>(options);
    agent_->Script("acquireSecurityToken", {{200, tokenAnswer}});
  }

  // The environment of an agent with the provider id `providerId`.
  std::map<std::string, std::string> Env(const std::string& providerId) const {
    return {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"},
            {"SERVER_PORT", "0"},
            {"GW_BASE_URL", "http://" + agent_->HostPort()},
            {"SLT_ID", kSltId},
            {"AGENT_SESSION_ID", "agent-session"},
            {"ORLAK_URL", "https://127.0.0.1:9443"},
            {"PROVIDER_ID", providerId}};
  }

 private:
  static constexpr const char* kSltId = "5b7d3c1e-0f7a-4d1b-9e55-2c8d0a6b4f10";
  testing::MgmtServer server_;
  std::unique_ptr<testing::DiscoveryAgent> agent_;
};

}  // namespace peldor::startuptest
