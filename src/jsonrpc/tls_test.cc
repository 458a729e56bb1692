// The TLS listener as start-up wires it; the engine's own tests cover the TLS policy. A TLS
// client here is the openssl command, as an operator would probe the port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jsonrpc/logger.h"
#include "jsonrpc/server.h"
#include "jsonrpc/server_test_util.h"
#include "plogger/log_capture.h"
#include "testing/run_command.h"
#include "testing/tls_ca.h"

namespace peldor::jsonrpc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What "openssl s_client" printed for one request to the port, offering h2 and http/1.1.
std::string OverTls(int port, const std::string& clientOptions = "") {
  const std::string body(kListServices);
  const std::string request =
      "POST / HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n"
      "Content-Type: application/json\\r\\nContent-Length: " +
      std::to_string(body.size()) + "\\r\\n\\r\\n" + body;
  return testing::OverTls(port, request, "-alpn h2,http/1.1 " + clientOptions).out;
}

class JsonRpcTlsTest : public ::testing::Test {
 protected:
  JsonRpcTlsTest() {
    server_->Options.EnabledListeners = {"https"};
    server_->Options.TLSCertificate = leaf_.cert_path;
    server_->Options.TLSCertificateKey = leaf_.key_path;
  }

  int TlsPort() {
    auto [address, err] = server_->TLSListener();
    EXPECT_FALSE(err) << err.Text();
    return address ? address->port : 0;
  }

  testing::TempDir dir_;
  testing::TestCa ca_;
  testing::IssuedCert leaf_ = ca_.Issue();
  std::unique_ptr<Server> server_ = NewTestServer(dir_);
};

TEST_F(JsonRpcTlsTest, HttpsAloneOpensOnlyTheTlsListenerWhichSpeaksHttp11) {
  plogger::LogCapture log(Loggers());
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = TlsPort();
  EXPECT_FALSE(server_->HTTPListener().value.has_value());
  EXPECT_EQ(server_->Options.TLSReadTimeout, server_->Options.ReadTimeout);
  Serving serving(*server_);

  const std::string out = OverTls(port);
  EXPECT_THAT(out, HasSubstr("ALPN protocol: http/1.1"));
  EXPECT_THAT(out, HasSubstr("com.tuvora.kivra.session"));
  EXPECT_FALSE(server_->Shutdown());
  EXPECT_FALSE(serving.Result());
  EXPECT_THAT(log.Text(), HasSubstr("https://"));
  EXPECT_THAT(log.Text(), HasSubstr("JRPC server stopped serving Peldor at "));
}

TEST_F(JsonRpcTlsTest, WithACaOnlyClientsWithACertificateFromItAreAnswered) {
  server_->Options.TLSCACertificate = ca_.CertPath();
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = TlsPort();
  Serving serving(*server_);

  EXPECT_THAT(OverTls(port), Not(HasSubstr("200 OK")));
  testing::TestCa stranger("another ca");
  const testing::IssuedCert foreign = stranger.Issue({.client = true});
  EXPECT_THAT(OverTls(port, "-cert " + foreign.cert_path + " -key " + foreign.key_path),
              Not(HasSubstr("200 OK")));
  const testing::IssuedCert client = ca_.Issue({.client = true});
  EXPECT_THAT(OverTls(port, "-cert " + client.cert_path + " -key " + client.key_path),
              HasSubstr("com.tuvora.kivra.session"));
}

TEST_F(JsonRpcTlsTest, ACaFileWithoutACertificateIsAnErrorOfServe) {
  server_->Options.TLSCACertificate = dir_.Write("ca.pem", "no certificate here\n");
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  EXPECT_EQ(server_->Serve().Text(), "cannot parse CA certificate");
}

// A certificate or key option left empty ends the process, naming what is missing.
TEST_F(JsonRpcTlsTest, HttpsWithoutCertificateOrKeyEndsTheProcess) {
  // The server already runs threads here: a child that only forks could not start more of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const auto fatal = [this] {
    LogToStderr();
    std::ignore = server_->Serve();
  };
  server_->Options.TLSCertificate.clear();
  EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(1),
              "the required flag `--jsonrpc-tls-certificate` was not specified");
  server_->Options.TLSCertificateKey.clear();
  EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(1),
              "`--jsonrpc-tls-certificate` and `--jsonrpc-tls-key` were not specified");
}

}  // namespace
}  // namespace peldor::jsonrpc
