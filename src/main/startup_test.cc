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
#include "testing/temp_dir.h"

namespace peldor {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits (bounded, so a broken start-up fails the test instead of hanging it) until the file
// holds `text`.
bool WaitForText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 600; ++i) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Limits {
  rlim_t soft = 0;
  rlim_t hard = 0;
};

class Peldor {
 public:
  Peldor(const fs::path& dir, std::vector<std::string> args, std::map<std::string, std::string> env,
         std::optional<Limits> limits = std::nullopt)
      : log_(dir / "main.log") {
    args.insert(args.begin(), {PELDOR_BINARY, "--log-stdout", log_.string()});
    // Only what the test gives, so the developer's environment cannot change the outcome.
    env.emplace("PATH", "/usr/bin:/bin");
    env.emplace("PELDOR_BUILD_INFO_FILE", (dir / "no-build-info").string());
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (limits) {
        rlimit rl{limits->soft, limits->hard};
        setrlimit(RLIMIT_NOFILE, &rl);
      }
      std::vector<std::string> envText;
      for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
      std::vector<char*> argv, envp;
      for (auto& a : args) argv.push_back(a.data());
      for (auto& e : envText) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Signal(int sig) { kill(pid_, sig); }

  std::string Log() const { return ReadFile(log_); }
  bool WaitForLog(const std::string& text) const { return WaitForText(log_, text); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

// True when `texts` appear in `log` in this order.
::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& t : texts) {
    std::size_t next = log.find(t, at);
    if (next == std::string::npos) {
      return ::testing::AssertionFailure() << "\"" << t << "\" missing or out of order in:\n"
                                           << log;
    }
    at = next + t.size();
  }
  return ::testing::AssertionSuccess();
}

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

TEST_F(StartupTest, SigtermShutsDownInOrderAndExitsZero) {
  Peldor p(Dir(), {"--slt-user", "u", "--log-level", "debug"}, {});
  ASSERT_TRUE(p.WaitForLog("Server waits for its shutdown signal")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  const std::string log = p.Log();
  EXPECT_TRUE(InOrder(
      log, {"Shutting down... ", "Received AcqSpecCreator's shutdown.",
            "Received QueryController's shutdown.", "Received Provider Manager's shutdown."}));
  EXPECT_TRUE(InOrder(
      log, {R"("step": "cancel API context")", R"("step": "close tracer")",
            R"("step": "close databases")", R"("step": "flush logger")",
            R"("step": "shut down JSON-RPC server")", R"("step": "shut down REST server")"}));
  EXPECT_EQ(log.find(R"("step": "cancel health monitor")"), std::string::npos);
}

TEST_F(StartupTest, DisabledProviderManagerStartsNoPullPipeline) {
  Peldor p(Dir(), {"--slt-user", "u", "--disable-pm", "--log-level", "debug"}, {});
  ASSERT_TRUE(p.WaitForLog("Server waits for its shutdown signal")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  const std::string log = p.Log();
  EXPECT_NE(log.find("Provider Manager will not be enabled, as requested."), std::string::npos);
  for (const char* absent :
       {"Received AcqSpecCreator's shutdown.", "Received QueryController's shutdown.",
        "Received Provider Manager's shutdown."}) {
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
  }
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

// A second signal while the shutdown steps are still running is only reported. Start-up runs
// here, in a child of the test, so the test can hold the shutdown open.
TEST_F(StartupTest, SecondSignalDuringShutdownIsOnlyReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a fresh process; both must use one log file.
  const char* shared = std::getenv("PELDOR_TEST_SECOND_SIGNAL_LOG");
  const std::string log = shared ? shared : (Dir() / "in-process.log").string();
  setenv("PELDOR_TEST_SECOND_SIGNAL_LOG", log.c_str(), 1);
  auto run = [&] {
    base::proc::SignalHub::Process();
    setenv("PELDOR_BUILD_INFO_FILE", (Dir() / "no-build-info").c_str(), 1);
    std::vector<std::string> args = {"peldor", "--slt-user",  "u",    "--log-stdout",
                                     log,      "--log-level", "debug"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    StartupHooks hooks;
    hooks.serving = [&] {
      WaitForText(log, "Server waits for its shutdown signal");
      kill(getpid(), SIGTERM);
    };
    hooks.shuttingDown = [&] {
      kill(getpid(), SIGTERM);
      WaitForText(log, "Server already shutting down");
    };
    std::exit(Main(static_cast<int>(argv.size()), argv.data(), hooks) == 0 ? 0 : 3);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  unsetenv("PELDOR_TEST_SECOND_SIGNAL_LOG");
  EXPECT_TRUE(InOrder(ReadFile(log), {"Shutting down... ", "Server already shutting down",
                                      R"("step": "shut down REST server")"}));
}

}  // namespace
}  // namespace peldor
