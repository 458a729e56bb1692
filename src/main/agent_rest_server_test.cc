// The agent REST server as the peldor program runs it in the agent environment: started by
// start-up at the port of SERVER_PORT, answering its three operations, and stopped by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/crypto/base64.h"
#include "base/http/client/client.h"
#include "base/json/escape.h"
#include "base/proc/signal_hub.h"
#include "base/stdlog/stdlog.h"
#include "main/peldor_process_test_util.h"
#include "main/startup.h"
#include "testing/dated_lines.h"
#include "testing/discovery_agent.h"
#include "testing/eventually.h"
#include "testing/http_get.h"
#include "testing/saml_assertion.h"
#include "testing/source_root.h"
#include "testing/temp_dir.h"

namespace peldor {
namespace {

namespace http = base::http;
using startuptest::InOrder;
using startuptest::Peldor;
using startuptest::ReadFile;
using startuptest::WaitForText;

constexpr const char* kAgentBase = "/agents/peldor/api/v1";
constexpr const char* kSessionId = "s3cret";
// What the agent environment needs to get as far as serving: a management server, a discovery
// agent that names it and hands out a token, and the platform's settings.
struct AgentPeers {
  AgentPeers() {
    startuptest::PrepareMgmtServer(server, "user", "pass");
    testing::DiscoveryAgentOptions options;
    options.password = kSessionId;
    options.slt_id = kSltId;
    options.endpoint_url = server.Url();
    agent = std::make_unique<testing::DiscoveryAgent>(options);
    std::string tokenAnswer = "{\"token\":";
    base::json::AppendQuoted(tokenAnswer, testing::SamlAssertion({}));
    tokenAnswer += "}";
    agent->Script("acquireSecurityToken", {{200, tokenAnswer}});
  }

  std::map<std::string, std::string> Env() const {
    return {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"},
            {"SERVER_PORT", "0"},
            {"GW_BASE_URL", "http://" + agent->HostPort()},
            {"SLT_ID", kSltId},
            {"AGENT_SESSION_ID", kSessionId},
            {"ORLAK_URL", "https://127.0.0.1:9"}};
  }

  static constexpr const char* kSltId = "5b7d3c1e-0f7a-4d1b-9e55-2c8d0a6b4f10";
  testing::MgmtServer server;
  std::unique_ptr<testing::DiscoveryAgent> agent;
};

class AgentEnvironment : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env() const { return peers_.Env(); }
  std::filesystem::path Dir() const { return dir_.path(); }

  testing::TempDir dir_;
  AgentPeers peers_;
};

// The address in the line "Serving oap peldor at http://<address>", once it has been written.
std::string ServingAddress(const Peldor& p, const std::filesystem::path& dir) {
  const std::string marker = "Serving oap peldor at http://";
  if (!WaitForText((dir / "stderr.txt").string(), marker)) return "";
  std::string err = p.Stderr();
  size_t at = err.find(marker) + marker.size();
  return err.substr(at, err.find('\n', at) - at);
}

TEST_F(AgentEnvironment, ServesItsOperationsAtServerPortAndStopsOnSigterm) {
  Peldor p(Dir(), {}, Env());
  const std::string address = ServingAddress(p, Dir());
  ASSERT_NE(address, "") << p.Stderr() << p.Log();
  EXPECT_TRUE(address.starts_with("127.0.0.1:")) << address;
  const std::string base = "http://" + address + kAgentBase;

  base::http::ClientResponse ready = testing::HttpGet(base + "/readiness");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(ready.body, "\"OAP peldor service is ready\"\n");
  base::http::ClientResponse alive = testing::HttpGet(base + "/liveness");
  EXPECT_EQ(alive.status, 200);
  EXPECT_EQ(alive.body, "\"OAP peldor service is alive\"\n");

  base::http::ClientResponse refused = testing::HttpGet(base + "/metrics");
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.header.Get("WWW-Authenticate"), "Basic realm=\"API\"");
  http::Header credentials;
  credentials.Set("Authorization",
                  "Basic " + base::crypto::Base64Encode(base::crypto::StdEncoding,
                                                        std::string("anyone:") + kSessionId));
  // The sampling manager's names show once it has started, which may be after the server serves.
  base::http::ClientResponse metrics;
  ASSERT_TRUE(testing::Eventually([&] {
    metrics = testing::HttpGet(base + "/metrics", credentials);
    return metrics.body.find("\nsm:queries_to_execute") != std::string::npos;
  })) << metrics.status
      << " " << metrics.body;
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.body.find("\nprocess_open_fds "), std::string::npos) << metrics.body;
  // The components' telemetry, under names made of the component and the metric.
  EXPECT_TRUE(std::regex_search(metrics.body, std::regex("\n(?!oaprestserver)[a-z_]+:[a-z_:]+ ")))
      << metrics.body;
  EXPECT_NE(metrics.body.find("oaprestserver:metrics_handler_requests_in_flight 1"),
            std::string::npos);
  // No name that only told a benchmark how the data road fared.
  for (const char* gone : {"sm:executions_in_progress", "sm:last_second_handled",
                           "ppm:events_handed_over_late_count", "sm:executions_refused_count"}) {
    EXPECT_EQ(metrics.body.find(gone), std::string::npos) << gone;
  }

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Stderr();
  const std::string err = p.Stderr();
  EXPECT_TRUE(InOrder(err, {"Serving oap peldor at http://" + address, "Shutting down... ",
                            "Stopped serving oap peldor at http://" + address}));
  for (const std::string text : {"Serving oap peldor", "Shutting down... ", "Stopped serving"}) {
    size_t at = err.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    size_t lineStart = err.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    EXPECT_TRUE(std::regex_match(err.substr(lineStart, at - lineStart),
                                 std::regex(testing::kDatedLineStart)))
        << err.substr(lineStart, at - lineStart + text.size());
  }
  EXPECT_EQ(err.find(kSessionId), std::string::npos) << err;
  EXPECT_EQ(p.Log().find(kSessionId), std::string::npos);
}

TEST_F(AgentEnvironment, ListenerOptionsChooseTheListeners) {
  {
    std::map<std::string, std::string> env = Env();
    env["SERVER_PORT"] = "1";  // --port wins over the variable
    Peldor p(Dir(), {"--port", "0", "--host", "127.0.0.1"}, env);
    const std::string address = ServingAddress(p, Dir());
    ASSERT_TRUE(address.starts_with("127.0.0.1:")) << p.Stderr();
    EXPECT_NE(address, "127.0.0.1:0");
    EXPECT_NE(address, "127.0.0.1:1");
    EXPECT_EQ(testing::HttpGet("http://" + address + kAgentBase + "/readiness").status, 200);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
  }
  {
    const std::string socket = (Dir() / "oap.sock").string();
    Peldor p(Dir(), {"--scheme=unix", "--socket-path", socket}, Env());
    ASSERT_TRUE(WaitForText((Dir() / "stderr.txt").string(),
                            "Serving oap peldor at unix://" + socket + "\n"))
        << p.Stderr();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socket.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = std::string("GET ") + kAgentBase +
                                "/readiness HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, n);
    ::close(fd);
    EXPECT_NE(answer.find("\r\n\r\n\"OAP peldor service is ready\"\n"), std::string::npos)
        << answer;
    EXPECT_EQ(p.Stderr().find("Serving oap peldor at http"), std::string::npos);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
  }
  {
    Peldor p(Dir(), {"--scheme=https"}, Env());
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Stderr().find(
                  "the required flags `--tls-certificate` and `--tls-key` were not specified\n"),
              std::string::npos)
        << p.Stderr();
  }
}

// A second SIGTERM while the shutdown is under way is only reported. Start-up runs here, in a
// child of the test, so that the test can hold the shutdown open between the two signals; the
// child makes its peers itself, after the signals are left to the hub in all of its threads.
TEST(AgentEnvironmentDeathTest, ASecondSignalDuringTheShutdownIsOnlyReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a fresh process; both must use one file.
  constexpr const char* kLinesEnv = "PELDOR_TEST_AGENT_LINES";
  testing::TempDir dir;
  const char* shared = std::getenv(kLinesEnv);
  const std::string lines = shared ? shared : dir.File("lines.txt");
  setenv(kLinesEnv, lines.c_str(), 1);
  auto run = [&] {
    base::proc::SignalHub::Process();
    auto peers = std::make_unique<AgentPeers>();
    for (const auto& [name, value] : peers->Env()) setenv(name.c_str(), value.c_str(), 1);
    // Where the default-spec creator finds its templates, as the program run by a user does.
    std::filesystem::current_path(peldor::testing::SourceRoot());
    base::stdlog::SetOutput(
        {[lines](std::string_view line) { std::ofstream(lines, std::ios::app) << line; }});
    std::vector<std::string> args = {"peldor", "--log-stdout", lines + ".log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    StartupHooks hooks;
    hooks.serving = [&] {
      WaitForText(lines, "Serving oap peldor at ");
      kill(getpid(), SIGTERM);
    };
    hooks.shuttingDown = [&] {
      kill(getpid(), SIGTERM);
      WaitForText(lines, "Server already shutting down");
    };
    const int status = Main(static_cast<int>(argv.size()), argv.data(), hooks,
                            {.buildInfoPath = lines + ".no-build-info"}) == 0
                           ? 0
                           : 3;
    // exit skips the destructors of this frame: the peers' threads end here, not with the process.
    peers.reset();
    std::exit(status);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  unsetenv(kLinesEnv);
  EXPECT_TRUE(
      InOrder(ReadFile(lines), {"Serving oap peldor at ", "Shutting down... ",
                                "Stopped serving oap peldor at ", "Server already shutting down"}));
}

}  // namespace
}  // namespace peldor
