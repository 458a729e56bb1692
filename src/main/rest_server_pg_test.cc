// The REST server as the peldor program runs it with --start-rest-server: its listeners, limits,
// TLS files and shutdown as a client and the program's standard error see them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/client/client.h"
#include "dbs/stores_test_db_util.h"
#include "main/peldor_process_test_util.h"
#include "main/rest_server_test_util.h"
#include "testing/http_get.h"
#include "testing/mgmt_server.h"
#include "testing/raw_exchange.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"

namespace peldor::reststartup {
namespace {

namespace http = base::http;
namespace storestest = dbs::storestest;
using startuptest::InOrder;
using startuptest::Peldor;
using startuptest::ServingPort;
using startuptest::WaitForStderr;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kSltUser = "peldor-user";
constexpr std::string_view kSltPassword = "slt-Pa55";

// A GET of the health path whose request line and header fields, the blank line that ends them
// included, are exactly `size` bytes.
std::string HealthOfSize(std::size_t size) {
  const std::string head = "GET /stats/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Fill: ";
  const std::string end = "\r\n\r\n";
  return head + std::string(size - head.size() - end.size(), 'f') + end;
}

// True when the status and body are the health operation's, reached through the router and
// written by its responder.
bool IsHealthAnswer(int status, const std::string& body) {
  return status == 200 && body == "{\"ok\":true}\n";
}
// The same for an answer as it came over a raw connection.
bool IsHealthAnswer(const std::string& raw) {
  const std::size_t end = raw.find("\r\n\r\n");
  if (!raw.starts_with("HTTP/1.1 ") || raw.size() < 12 || end == std::string::npos) return false;
  return IsHealthAnswer(std::atoi(raw.c_str() + 9), raw.substr(end + 4));
}

constexpr const char* kHealth =
    "GET /stats/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

class RestServerStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    dbs_ = std::make_unique<storestest::StoresTestDbs>();
    startuptest::PrepareMgmtServer(server_, std::string(kSltUser), std::string(kSltPassword));
  }

  std::filesystem::path Dir() const { return dir_.path(); }

  // The arguments that bring the program as far as serving, then --start-rest-server and `more`.
  std::vector<std::string> Args(const std::vector<std::string>& more) const {
    return startuptest::RestServerArgs(server_.Port(), std::string(kSltUser),
                                       std::string(kSltPassword), more);
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  }

  testing::MgmtServer server_;
  testing::TempDir dir_;
  std::unique_ptr<storestest::StoresTestDbs> dbs_;
};

TEST_F(RestServerStartup, ByDefaultOnePlainListenerServesTheApiAndSigintStopsIt) {
  Peldor p(Dir(), Args({"--host", "127.0.0.1", "--max-header-size", "2KiB", "--keep-alive", "0"}),
           {});
  const int port = ServingPort(p, "127.0.0.1");
  ASSERT_NE(port, 0) << p.Stderr() << p.Log();
  EXPECT_EQ(Count(p.Stderr(), "Serving peldor at"), 1) << p.Stderr();

  const http::ClientResponse response =
      testing::HttpGet("http://127.0.0.1:" + std::to_string(port) + "/stats/health");
  EXPECT_TRUE(IsHealthAnswer(response.status, response.body)) << response.body;
  EXPECT_EQ(response.header.Get("Connection"), "close");
  // 2KiB is 2,000 bytes for this server.
  EXPECT_TRUE(IsHealthAnswer(testing::RawOverTcp(port, HealthOfSize(1980))));
  EXPECT_THAT(testing::RawOverTcp(port, HealthOfSize(2020)), ::testing::StartsWith("HTTP/1.1 431"));

  p.Signal(SIGINT);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_TRUE(
      InOrder(p.Stderr(), {"Shutting down... \n",
                           "Stopped serving peldor at http://127.0.0.1:" + std::to_string(port)}));
  EXPECT_THAT(p.Log(), HasSubstr("Setting up and starting REST server."));
}

TEST_F(RestServerStartup, AnIPv6HostIsServedInBrackets) {
  Peldor p(Dir(), Args({"--host", "::1"}), {});
  const int port = ServingPort(p, "[::1]");
  ASSERT_NE(port, 0) << p.Stderr() << p.Log();
  const http::ClientResponse response =
      testing::HttpGet("http://[::1]:" + std::to_string(port) + "/stats/health");
  EXPECT_TRUE(IsHealthAnswer(response.status, response.body)) << response.body;
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
}

TEST_F(RestServerStartup, ServesOverAUnixSocketAndAFileLeftThereEndsTheStart) {
  const std::string path = (Dir() / "p.sock").string();
  {
    const std::filesystem::path run = Dir() / "first";
    std::filesystem::create_directory(run);
    Peldor p(run, Args({"--scheme", "unix", "--socket-path", path}), {});
    ASSERT_TRUE(WaitForStderr(p, "Serving peldor at unix://" + path + "\n"))
        << p.Stderr() << p.Log();
    EXPECT_TRUE(IsHealthAnswer(testing::RawOverUnixSocket(path, kHealth)));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_THAT(p.Stderr(), HasSubstr("Stopped serving peldor at unix://" + path + "\n"));
  }
  // A file an earlier run left behind is not cleared.
  const std::string left = dir_.Write("left.sock", "");
  Peldor p(Dir(), Args({"--scheme", "unix", "--socket-path", left}), {});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_THAT(p.Log(), HasSubstr("Failed to start rest server"));
  EXPECT_THAT(p.Stderr(), Not(HasSubstr("Serving peldor at")));
}

TEST_F(RestServerStartup, UnknownSchemesOpenNothingAndSigtermEndsTheProgram) {
  Peldor p(Dir(), Args({"--scheme", "bogus"}), {});
  ASSERT_TRUE(p.WaitForLog("Setting up and starting REST server.")) << p.Log();
  // Once the JSON-RPC server serves, the program takes the signals; the REST server, without a
  // listener to say when it starts reading them, sees the signal even when it starts after it.
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_THAT(p.Stderr(), Not(HasSubstr("Serving peldor at")));
  EXPECT_THAT(p.Stderr(), HasSubstr("Shutting down... \n"));
}

TEST_F(RestServerStartup, BadListenerSettingsEndTheStart) {
  testing::TestCa ca;
  const testing::IssuedCert cert = ca.Issue();
  testing::TempDir files;
  const std::string noCa = files.Write("ca.pem", "no certificate here\n");
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"--max-header-size", "1xb"}, "invalid size: '1xb'"},
      {{"--scheme=https"},
       "the required flags `--tls-certificate` and `--tls-key` were not specified"},
      {{"--scheme=https", "--tls-key", cert.key_path},
       "the required flag `--tls-certificate` was not specified"},
      {{"--scheme=https", "--tls-certificate", cert.cert_path, "--tls-key", cert.key_path,
        "--tls-ca", noCa},
       "cannot parse CA certificate"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::filesystem::path dir = Dir() / std::to_string(++run);
    std::filesystem::create_directory(dir);
    std::vector<std::string> more = {"--host", "127.0.0.1"};
    more.insert(more.end(), c.args.begin(), c.args.end());
    Peldor p(dir, Args(more), {});
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_THAT(p.Stderr() + p.Log(), HasSubstr(c.text));
    if (c.text == "cannot parse CA certificate") {
      EXPECT_THAT(p.Log(), HasSubstr("Failed to start rest server"));
    }
  }
}

}  // namespace
}  // namespace peldor::reststartup
