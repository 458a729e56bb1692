// Start-up with the peer factory: only the agent environment of an on-premises appliance
// (PROVIDER_ID exactly "onprem") builds it, with its own HTTP client of one idle connection,
// before the provider pool starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>

#include "base/json/escape.h"
#include "main/peldor_process_test_util.h"
#include "testing/discovery_agent.h"
#include "testing/saml_assertion.h"
#include "testing/temp_dir.h"

namespace peldor {
namespace {

TEST(PeerStartupTest, OnlyAnOnPremisesAgentBuildsThePeerFactory) {
  testing::MgmtServer server;
  startuptest::PrepareMgmtServer(server, "user", "pass");
  std::string tokenAnswer = "{\"token\":";
  base::json::AppendQuoted(tokenAnswer, testing::SamlAssertion({}));
  tokenAnswer += "}";
  const std::string peerClient = R"("MaxIdleConns": 1})";
  const std::string poolStarted = "ProviderProxyPool instantiated";

  for (const char* providerId : {"onprem", "OnPrem"}) {
    SCOPED_TRACE(providerId);
    testing::TempDir dir;
    testing::DiscoveryAgentOptions options;
    options.password = "agent-session";
    options.slt_id = "5b7d3c1e-0f7a-4d1b-9e55-2c8d0a6b4f10";
    options.endpoint_url = server.Url();
    testing::DiscoveryAgent agent(options);
    agent.Script("acquireSecurityToken", {{200, tokenAnswer}});
    startuptest::Peldor p(dir.path(), {},
                          {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"},
                           {"SERVER_PORT", "0"},
                           {"GW_BASE_URL", "http://" + agent.HostPort()},
                           {"SLT_ID", options.slt_id},
                           {"AGENT_SESSION_ID", "agent-session"},
                           {"ORLAK_URL", "https://127.0.0.1:9443"},
                           {"PROVIDER_ID", providerId}});
    ASSERT_TRUE(p.WaitForLog(poolStarted)) << p.Log();
    const std::string log = p.Log();
    if (std::string(providerId) == "onprem") {
      EXPECT_TRUE(startuptest::InOrder(log, {peerClient, poolStarted})) << log;
    } else {
      EXPECT_EQ(log.find(peerClient), std::string::npos) << log;
    }
    p.Signal(SIGTERM);
    p.Wait();
  }
}

}  // namespace
}  // namespace peldor
