// Runs the peldor program the way a user does, in a process of its own, and reads what it
// logged.
#include "main/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/proc/signal_hub.h"
#include "main/peldor_process_test_util.h"
#include "testing/temp_dir.h"

namespace peldor {
namespace {

namespace fs = std::filesystem;
using startuptest::InOrder;
using startuptest::Limits;
using startuptest::Peldor;
using startuptest::ReadFile;
using startuptest::WaitForText;

class StartupTest : public ::testing::Test {
 protected:
  void InsideAppliance() {
    std::ofstream(Dir() / "buildInfo") << "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n";
    fs::path python = Dir() / "python";
    std::ofstream(python) << "#!/bin/sh\nprintf False\n";
    fs::permissions(python, fs::perms::owner_all);
    inside_ = {{"PELDOR_BUILD_INFO_FILE", (Dir() / "buildInfo").string()},
               {"PELDOR_FSS_INTERPRETER", python.string()}};
  }

  fs::path Dir() const { return dir_.path(); }

  testing::TempDir dir_;
  std::map<std::string, std::string> inside_;
};

TEST_F(StartupTest, OutsideTheApplianceWithoutUserIsFatal) {
  Peldor p(Dir(), {}, {});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_TRUE(InOrder(p.Log(), {"Runtime Platform", "Action on panic is set", "Inside Appliance?",
                                R"("is-appliance": false)",
                                "When running outside of SLTSA, with the real SLT inventory, you "
                                "must specify '--slt-user' and '--slt-pwd'. Authentication via "
                                "solution user ceritificate is not supported outside of SLTSA."}));
}

TEST_F(StartupTest, AgentEnvironmentWithoutServerPortEndsWithStatusTwo) {
  Peldor p(Dir(), {}, {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"}});
  EXPECT_EQ(p.Wait(), 2);
}

TEST_F(StartupTest, BypassAuthIsRefusedInsideTheAppliance) {
  InsideAppliance();
  Peldor p(Dir(), {"--jsonrpc-port", "12345", "--bypass-auth"}, inside_, Limits{1024, 8192});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_TRUE(InOrder(p.Log(), {R"("MaxOpenFiles": 4096)", R"("is-appliance": true)",
                                "When running on SLTSA, the command line option '--bypass-auth' "
                                "is NOT allowed"}));
}

TEST_F(StartupTest, AgentEnvironmentChecksThePlatformSettings) {
  const std::map<std::string, std::string> agent = {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"},
                                                    {"SERVER_PORT", "0"},
                                                    {"GW_BASE_URL", "https://127.0.0.1:8443"}};
  const struct {
    std::map<std::string, std::string> env;
    std::string fatal;
  } cases[] = {
      {{}, "Environment variable ORLAK_URL does not exist"},
      {{{"ORLAK_URL", "ftp://x"}},
       R"(Unsupported scheme	{"Peldor": "MVP", "orlakURL": "ftp://x"})"},
      {{{"ORLAK_URL", "https://127.0.0.1:9443"}, {"SLT_ID", "0123456789"}}, "Invalid SLT ID"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env = agent;
    env.insert(c.env.begin(), c.env.end());
    Peldor p(Dir(), {}, env);
    EXPECT_EQ(p.Wait(), 1) << c.fatal;
    EXPECT_NE(p.Log().find(c.fatal), std::string::npos) << p.Log();
  }
}

}  // namespace
}  // namespace peldor
