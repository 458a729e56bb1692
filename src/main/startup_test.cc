// Runs the peldor program the way a user does, in a process of its own, and reads what it
// logged.
#include "main/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json/escape.h"
#include "base/proc/signal_hub.h"
#include "main/peldor_process_test_util.h"
#include "testing/discovery_agent.h"
#include "testing/mute_pg_server.h"
#include "testing/saml_assertion.h"
#include "testing/silent_listener.h"
#include "testing/temp_dir.h"
#include "util/appliance.h"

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
  // The paths of an appliance whose feature-state probe answers False.
  util::ApplianceSettings InsideAppliance() {
    std::ofstream(Dir() / "buildInfo") << "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n";
    fs::path python = Dir() / "python";
    std::ofstream(python) << "#!/bin/sh\nprintf False\n";
    fs::permissions(python, fs::perms::owner_all);
    return {.buildInfoPath = (Dir() / "buildInfo").string(), .interpreter = python.string()};
  }

  // Runs start-up in this process with the appliance's paths at `appliance` and ends the process
  // with its status: for a death test's child, as the program itself reads the real paths.
  [[noreturn]] static void RunMain(std::vector<std::string> args,
                                   const util::ApplianceSettings& appliance) {
    args.insert(args.begin(), "peldor");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::exit(Main(static_cast<int>(argv.size()), argv.data(), {}, appliance));
  }

  fs::path Dir() const { return dir_.path(); }

  testing::TempDir dir_;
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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const util::ApplianceSettings inside = InsideAppliance();
  const std::string log = (Dir() / "main.log").string();
  const auto run = [&] {
    rlimit rl{1024, 8192};
    setrlimit(RLIMIT_NOFILE, &rl);
    RunMain({"--log-stdout", log, "--jsonrpc-port", "12345", "--bypass-auth"}, inside);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "When running on SLTSA, the command line option '--bypass-auth' is NOT allowed");
}

// The platform's settings are checked once the inventory has connected through the discovery
// agent, whose registration names the stand-in management server.
TEST_F(StartupTest, AgentEnvironmentChecksThePlatformSettings) {
  testing::MgmtServer server;
  startuptest::PrepareMgmtServer(server, "user", "pass");
  const std::string token = testing::SamlAssertion({});
  std::string tokenAnswer = "{\"token\":";
  base::json::AppendQuoted(tokenAnswer, token);
  tokenAnswer += "}";
  const std::string validId = "5b7d3c1e-0f7a-4d1b-9e55-2c8d0a6b4f10";
  const struct {
    std::map<std::string, std::string> env;
    std::string sltId;
    std::string fatal;
  } cases[] = {
      {{}, validId, "Environment variable ORLAK_URL does not exist"},
      {{{"ORLAK_URL", "ftp://x"}},
       validId,
       R"(Unsupported scheme	{"Peldor": "MVP", "orlakURL": "ftp://x"})"},
      {{{"ORLAK_URL", "https://127.0.0.1:9443"}}, "0123456789", "Invalid SLT ID"},
  };
  for (const auto& c : cases) {
    testing::DiscoveryAgentOptions options;
    options.password = "agent-session";
    options.slt_id = c.sltId;
    options.endpoint_url = server.Url();
    testing::DiscoveryAgent agent(options);
    agent.Script("acquireSecurityToken", {{200, tokenAnswer}});
    std::map<std::string, std::string> env = {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"},
                                              {"SERVER_PORT", "0"},
                                              {"GW_BASE_URL", "http://" + agent.HostPort()},
                                              {"SLT_ID", c.sltId},
                                              {"AGENT_SESSION_ID", "agent-session"}};
    env.insert(c.env.begin(), c.env.end());
    Peldor p(Dir(), {}, env);
    EXPECT_EQ(p.Wait(), 1) << c.fatal;
    EXPECT_NE(p.Log().find(c.fatal), std::string::npos) << p.Log();
  }
}

// Each run in a directory of its own, so its log and standard error are its own.
class StartupSettingsTest : public StartupTest {
 protected:
  fs::path Fresh() {
    fs::path d = Dir() / std::to_string(++runs_);
    fs::create_directory(d);
    return d;
  }
  int runs_ = 0;
};

TEST_F(StartupSettingsTest, InsideTheApplianceWithoutAPortTheMissingPortFileEndsStartUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const util::ApplianceSettings inside = InsideAppliance();
  const std::string log = (Fresh() / "main.log").string();
  EXPECT_EXIT(RunMain({"--log-stdout", log, "--peldor-appliance-port-file",
                       (Dir() / "no-port-file.json").string()},
                      inside),
              ::testing::ExitedWithCode(2), "no-port-file.json: No such file or directory");
}

TEST_F(StartupSettingsTest, SettingsOutOfShapeAreRefusedNamingTheirSource) {
  const std::string fifo = (Dir() / "config-fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string key = (Dir() / "shared.key").string();
  std::ofstream(key) << std::string(128, 'a');
  fs::permissions(key, fs::perms::owner_read | fs::perms::group_read);
  const std::map<std::string, std::string> agent = {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"}};
  auto withAgent = [&](const char* port) {
    std::map<std::string, std::string> env = agent;
    env["SERVER_PORT"] = port;
    return env;
  };
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string named;
  } cases[] = {
      {{"-i", "h1-without-an-address"}, {}, 1, "--fixed-inventory"},
      {{}, withAgent("80x"), 2, "SERVER_PORT: strconv.Atoi"},
      {{"-c", fifo}, {}, 2, fifo + ": not a regular file"},
      {{"-c", "/dev/zero"}, {}, 2, "/dev/zero: not a regular file"},
      {{"--slt-user", "u", "--coredb-secret-key-file", key},
       {},
       2,
       "coredb-secret-key-file " + key + ": may be used by its group or others"},
  };
  for (const auto& c : cases) {
    Peldor p(Fresh(), c.args, c.env);
    EXPECT_EQ(p.Wait(), c.status) << c.named;
    EXPECT_NE(p.Stderr().find(c.named), std::string::npos) << c.named << " in: " << p.Stderr();
  }
}

// Numbers are read as written and merged over the file's when not zero, negative ones included;
// the component that takes a value gives it its meaning, and one that cannot take it ends
// start-up there with the reason. Without a state store the provider manager cannot load its
// providers, so it is left out here.
TEST_F(StartupSettingsTest, EachValueIsTakenOrRefusedByItsComponent) {
  testing::MgmtServer server;
  startuptest::PrepareMgmtServer(server, "u", "pw");
  const std::string port = std::to_string(server.Port());
  const std::string file = (Dir() / "peldor.json").string();
  std::ofstream(file) << R"({"slt_port": )" << port << R"(, "log_max_size": 7})";
  const struct {
    std::vector<std::string> args;
    int status;  // 0: the service serves, and stops on SIGTERM
    std::string said;
  } cases[] = {
      // The file's port stays: 0 on the command line is no value.
      {{"--sltport", "0"}, 0, "Jrpc Server Serving Peldor at "},
      {{"--sltport", "-1"}, 1, "Cannot construct SLT URL"},
      {{"--sltport", "70000"}, 1, "the management server's port 70000 is not a port"},
      {{"--jsonrpc-port", "70000"}, 1, "listen tcp :70000: invalid port"},
      {{"--jsonrpc-port", "-1"}, 1, "listen tcp :-1: invalid port"},
      // Each of these means "none" or "off" to its component.
      {{"--jsonrpc-listen-limit", "-1", "--jsonrpc-keep-alive", "-1s", "--jsonrpc-read-timeout",
        "-5s", "--jsonrpc-cleanup-timeout", "-1s", "--introspect-log-freq-sec", "-5",
        "--log-max-size", "-1", "--postgres-container-port", "70000"},
       0,
       "Jrpc Server Serving Peldor at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = {"-c",
                                     file,
                                     "--slthost",
                                     "127.0.0.1",
                                     "--slt-user",
                                     "u",
                                     "--slt-pwd",
                                     "pw",
                                     "--disable-pm",
                                     "--dwix-auth-json",
                                     std::string(startuptest::kMetadataFile),
                                     "--resource-bundles-dir",
                                     std::string(startuptest::kMessagesDir)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Peldor p(Fresh(), args, {{"PELDOR_RUNTIME_ENV", "elsewhere"}});
    if (c.status == 0) {
      ASSERT_TRUE(p.WaitForLog(c.said)) << p.Log();
      p.Signal(SIGTERM);
      EXPECT_EQ(p.Wait(), 0) << p.Log();
      continue;
    }
    EXPECT_EQ(p.Wait(), c.status) << p.Log();
    EXPECT_NE(p.Stderr().find(c.said), std::string::npos) << p.Stderr();
  }
}

// A configuration file holding the password that others may read keeps a working set-up working:
// the service serves, and says so once, naming the file and its mode.
TEST_F(StartupSettingsTest, AConfigurationFileOpenToOthersIsUsedWithOneWarning) {
  testing::MgmtServer server;
  startuptest::PrepareMgmtServer(server, "u", "Pw-in-a-shared-file");
  const std::string file = (Dir() / "shared.json").string();
  std::ofstream(file) << R"({"slt_host": "127.0.0.1", "slt_port": )" << server.Port()
                      << R"(, "slt_user": "u", "slt_pwd": "Pw-in-a-shared-file"})";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  Peldor p(Fresh(),
           {"-c", file, "--slthost", "127.0.0.1", "--disable-pm", "--dwix-auth-json",
            std::string(startuptest::kMetadataFile), "--resource-bundles-dir",
            std::string(startuptest::kMessagesDir)},
           {{"PELDOR_RUNTIME_ENV", "elsewhere"}});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  const std::string log = p.Log();
  const std::string warning =
      "The configuration file holds a secret but is not private to the running user";
  const std::size_t at = log.find(warning);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(line.find(R"("file": ")" + file + "\""), std::string::npos) << line;
  EXPECT_NE(line.find(R"("mode": "0644")"), std::string::npos) << line;
  EXPECT_EQ(log.find(warning, at + 1), std::string::npos) << "said more than once";
  EXPECT_EQ(log.find("Pw-in-a-shared-file"), std::string::npos);
}

// Without a state store the provider manager cannot load its providers (which ends the process),
// so it is left out here.
TEST_F(StartupSettingsTest, AnUnknownRuntimeEnvironmentIsSaidOnce) {
  testing::MgmtServer server;
  startuptest::PrepareMgmtServer(server, "u", "pw");
  Peldor p(Fresh(),
           {"--slthost", "127.0.0.1", "--sltport", std::to_string(server.Port()), "--slt-user", "u",
            "--slt-pwd", "pw", "--log-level", "debug", "--disable-pm", "--dwix-auth-json",
            std::string(startuptest::kMetadataFile), "--resource-bundles-dir",
            std::string(startuptest::kMessagesDir)},
           {{"PELDOR_RUNTIME_ENV", "orlakagentplatform"}});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  const std::string log = p.Log();
  const std::string warn =
      "PELDOR_RUNTIME_ENV is neither empty nor \"OrlakAgentPlatform\": PostgreSQL is not used";
  EXPECT_TRUE(
      InOrder(log, {"Runtime Platform", warn, R"("PELDOR_RUNTIME_ENV": "orlakagentplatform")",
                    "Instantiating dataaccesmgr in cache only mode"}));
  EXPECT_EQ(log.find(warn, log.find(warn) + 1), std::string::npos);
}

// A PostgreSQL that never answers, before or after its handshake, ends start-up within the
// connect time-out, naming the store and its option.
TEST_F(StartupSettingsTest, APostgreSQLThatNeverAnswersEndsStartUpNamingTheStore) {
  testing::SilentListener silent;
  testing::MutePgServer mute;
  ASSERT_NE(mute.Port(), 0);
  const struct {
    const char* why;
    int port;
  } cases[] = {{"no handshake", silent.port()}, {"a handshake, then nothing", mute.Port()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string connStr = "host=127.0.0.1 port=" + std::to_string(c.port) +
                                " user=u password=Sekr3tPw dbname=d connect_timeout=2";
    Peldor p(Fresh(),
             {"--slt-user", "u", "--postgres-coredb", connStr, "--postgres-sttdb", connStr}, {});
    // Start-up ends as on any store that cannot be opened.
    EXPECT_EQ(p.Wait(), 2);
    // The connect's own time-out and the open's have the same length: either may say so.
    const std::regex line(
        R"(CoreDB \(option --postgres-coredb\): (connect: )?no answer from the server within 2s)");
    EXPECT_TRUE(std::regex_search(p.Log(), line)) << p.Log();
    EXPECT_TRUE(std::regex_search(p.Stderr(), line)) << p.Stderr();
    EXPECT_EQ(p.Log().find("Sekr3tPw"), std::string::npos);
    EXPECT_EQ(p.Stderr().find("Sekr3tPw"), std::string::npos);
  }
  EXPECT_GE(mute.Handshakes(), 1);
}

}  // namespace
}  // namespace peldor
