// Start-up with the peer factory: only the agent environment of an on-premises appliance
// (PROVIDER_ID exactly "onprem") builds it, with its own HTTP client of one idle connection,
// before the provider pool starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "main/agent_platform_test_util.h"
#include "testing/temp_dir.h"

namespace peldor {
namespace {

TEST(PeerStartupTest, OnlyAnOnPremisesAgentBuildsThePeerFactory) {
  const std::string peerClient = R"("MaxIdleConns": 1})";
  const std::string poolStarted = "ProviderProxyPool instantiated";

  for (const char* providerId : {"onprem", "OnPrem"}) {
    SCOPED_TRACE(providerId);
    testing::TempDir dir;
    startuptest::AgentPlatform platform;
    startuptest::Peldor p(dir.path(), {}, platform.Env(providerId));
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
