// For the package's tests: a stand-in management server and discovery agent on loopback, the
// inventory's counters to read, a fake clock for the keep-alive and the package's log, with
// configurations for the three ways of logging in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "plogger/log_capture.h"
#include "plogger/plogger.h"
#include "plogger/write_syncer.h"
#include "slthelper/config.h"
#include "slthelper/dal_client.h"
#include "slthelper/logger.h"
#include "slthelper/sltda_test_util.h"
#include "slthelper/telemetry_test_util.h"
#include "testing/discovery_agent.h"
#include "testing/mgmt_server.h"

namespace peldor::slthelper {

inline constexpr std::string_view kVersions =
    "<namespaces version=\"1.0\"><namespace><name>urn:dal25</name><version>7.0.3.0</version>"
    "</namespace></namespaces>";

// The first log line of `message`, or "".
inline std::string LineOf(const std::string& text, std::string_view message) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\t" + std::string(message) + "\t") != std::string::npos) return line;
  }
  return "";
}

// Waits until `done` (without a bound on time: the test runner's own limit ends a hang).
template <class Fn>
void WaitUntil(Fn done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Points the package's log at standard error, where a death test reads it.
inline void LogToStderr() {
  auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Info);
  plogger::Plogger toStderr =
      plogger::NewLogger(level, {{plogger::StderrSyncer(), level}}, base::SystemClock());
  Loggers().Set(toStderr, plogger::FormattedLogger(toStderr));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { server.SetServiceVersions("dal", std::string(kVersions)); }

  // Password login ("user" / "pass") to the stand-in, named by `host`.
  Config PasswordConfig(std::string host = "127.0.0.1") {
    Config config;
    config.Sltsa = std::make_shared<sltservices::SltSa>(
        sltservices::SltSa{std::move(host), server.Port(), "user", "pass"});
    config.InventoryTelemetry = counters.telemetry;
    return config;
  }
  // Token login with fnGetHoKSigner.
  Config TokenConfig() {
    Config config = PasswordConfig();
    config.Sltsa = std::make_shared<sltservices::SltSa>(
        sltservices::SltSa{"127.0.0.1", server.Port(), "", ""});
    return config;
  }
  // Token login in the agent platform, with Agent().
  Config AgentConfig() {
    Config config = TokenConfig();
    config.RuntimeEnv = "OrlakAgentPlatform";
    return config;
  }
  // A client of the stand-in agent, whose registration names the stand-in server.
  std::shared_ptr<sltdaClient> Agent() {
    auto sltda = sltdaClientFor(agent.HostPort(), clock);
    sltda->sltInfo = *sltda->fetchSLTInfo(base::Context::Background());
    return sltda;
  }

  std::shared_ptr<dalClient> LoggedIn() {
    auto [c, err] = newClient(base::Context::Background(), PasswordConfig(), nullptr, clock);
    EXPECT_FALSE(err) << err.Text();
    return c;
  }

  // The methods the stand-in received, in order.
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) {
      if (!r.operation.empty()) out.push_back(r.operation);
    }
    return out;
  }

  testing::MgmtServer server;
  testing::DiscoveryAgent agent{[this] {
    testing::DiscoveryAgentOptions options;
    options.password = "s3cr3t";
    options.endpoint_url = server.Url();
    return options;
  }()};
  base::FakeClock clock;
  TestCounters counters;
  plogger::LogCapture log{Loggers()};
};

}  // namespace peldor::slthelper
