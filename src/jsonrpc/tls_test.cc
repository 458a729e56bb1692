// The TLS listener as start-up wires it; the engine's own tests cover the TLS policy. A TLS
// client here is the openssl command, as an operator would probe the port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"
#include "jsonrpc/logger.h"
#include "jsonrpc/server.h"
#include "jsonrpc/server_test_util.h"
#include "plogger/log_capture.h"
#include "testing/broken_listener.h"
#include "testing/dwix/test_interface.h"
#include "testing/h2_client.h"
#include "testing/run_command.h"
#include "testing/tls_ca.h"

namespace peldor::jsonrpc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What "openssl s_client" printed for one request to the port, offering h2 and http/1.1.
std::string OverTls(int port, const std::string& clientOptions = "") {
  // The line ends in the request are the characters backslash, r, backslash and n, not the bytes
  // themselves, so they count on being expanded on the way to openssl. Content-Length counts the
  // body alone, and "Connection: close" has the server end the connection after one answer.
  const std::string body(kListServices);
  const std::string request =
      "POST / HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n"
      "Content-Type: application/json\\r\\nContent-Length: " +
      std::to_string(body.size()) + "\\r\\n\\r\\n" + body;
  // The caller's options follow the ALPN offer, so a test can add "-cert a -key b" and still offer
  // both protocols.
  return testing::OverTls(port, request, "-alpn h2,http/1.1 " + clientOptions).out;
}

// A service "test.svc" whose "stream" operation answers the numbers 1, 2 and 3 as a stream, open to
// every caller beside the introspection service's "list".
constexpr std::string_view kOpenStreamMetadata = R"({
  "metamodel": {"component": {"name": "t", "packages": []}},
  "privilege": {"component": {"name": "t", "default": {},
                              "com.tuvora.dwix.std.introspection.service": {"list": []},
                              "test.svc": {"stream": []}}},
  "Authentication": {"Component": {"Name": "t",
    "Schemes": {"open": {"Type": "None",
                         "AuthenticationScheme": "com.tuvora.dwix.std.security.no_authentication"}},
    "Operations": {"com.tuvora.dwix.std.introspection.service.list": "open",
                   "test.svc.stream": "open"}}}})";

// Builds the service from nothing but constants; the start-up inputs go unused. Its name and
// operation must match the "test.svc" entries of kOpenStreamMetadata, or a call would find no open
// scheme.
std::shared_ptr<dwixruntime::core::ApiInterface> StreamingService(const ServiceInputs&) {
  namespace data = dwixruntime::data;
  auto service = std::make_shared<testing::dwix::TestInterface>("test.svc");
  // The input is a structure without fields, which is why the invoke request sends an empty
  // "operation-input".
  service->Define("stream", data::NewStructDefinition("operation-input", data::FieldDefinitions{}),
                  std::make_shared<data::IntegerDefinition>());
  // Each result pairs a value with a null error, so the stream holds three successes, 1, 2 and 3,
  // in that order.
  std::vector<dwixruntime::core::MethodResult> results;
  for (int64_t i = 1; i <= 3; ++i) results.emplace_back(data::NewIntegerValue(i), nullptr);
  service->SetStream(std::move(results));
  return service;
}

// Lives for the whole process, so it outlasts each server it is assigned to.
constexpr std::array kStreamingTable{ServiceRow{.id = "test.svc", .construct = &StreamingService}};

// Holds a server with its TLS files but leaves SetupDWIX to the tests, because they first change
// options or replace the server. The usual order is options, SetupDWIX, TlsPort, and then Serving
// or Serve.
class JsonRpcTlsTest : public ::testing::Test {
 protected:
  JsonRpcTlsTest() {
    server_->Options.EnabledListeners = {"https"};
    server_->Options.TLSCertificate = leaf_.cert_path;
    server_->Options.TLSCertificateKey = leaf_.key_path;
  }

  // Reads the port from the listener that SetupDWIX has opened. Without an address it records a
  // failure and returns 0, and the test goes on.
  int TlsPort() {
    auto [address, err] = server_->TLSListener();
    EXPECT_FALSE(err) << err.Text();
    return address ? address->port : 0;
  }

  testing::TempDir dir_;
  // The authority must be declared before the leaf, since members are initialized in declaration
  // order and the leaf is issued from it. The same holds for the directory and the server.
  testing::TestCa ca_;
  testing::IssuedCert leaf_ = ca_.Issue();
  std::unique_ptr<Server> server_ = NewTestServer(dir_);
};

TEST_F(JsonRpcTlsTest, HttpsAloneOpensOnlyTheTlsListenerWhichSpeaksHttp11) {
  // The capture begins before SetupDWIX so that records written during start-up are in its text
  // too.
  plogger::LogCapture log(Loggers());
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = TlsPort();
  EXPECT_FALSE(server_->HTTPListener().value.has_value());
  // No test code sets the TLS time-out here; after set-up it equals the plain one.
  EXPECT_EQ(server_->Options.TLSReadTimeout, server_->Options.ReadTimeout);
  Serving serving(*server_);

  // The client offers h2 as well as http/1.1, so the protocol printed is the server's choice.
  const std::string out = OverTls(port);
  EXPECT_THAT(out, HasSubstr("ALPN protocol: http/1.1"));
  EXPECT_THAT(out, HasSubstr("com.tuvora.kivra.session"));
  // Shutdown comes before the result of serving is taken, and the log is read last, when the
  // record of the stop can be in it.
  EXPECT_FALSE(server_->Shutdown());
  EXPECT_FALSE(serving.Result());
  EXPECT_THAT(log.Text(), HasSubstr("https://"));
  EXPECT_THAT(log.Text(), HasSubstr("JRPC server stopped serving Peldor at "));
}

TEST_F(JsonRpcTlsTest, AClientThatOffersH2AloneIsAnsweredOverHttp2) {
  // This replaces the fixture's server, and the options set in the constructor go with the old
  // one. They have to be set again, and the services and metadata must be in place before
  // SetupDWIX.
  server_ = NewTestServer(dir_, kOpenStreamMetadata);
  server_->Options.EnabledListeners = {"https"};
  server_->Options.TLSCertificate = leaf_.cert_path;
  server_->Options.TLSCertificateKey = leaf_.key_path;
  server_->Services = kStreamingTable;
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = TlsPort();
  Serving serving(*server_);

  testing::H2Client client(port, ca_.CertPath());
  // Stops the test here if another protocol was agreed, as the calls below speak HTTP/2.
  ASSERT_EQ(client.link().protocol(), "h2");
  const std::vector<std::pair<std::string, std::string>> json = {
      {"content-type", "application/json"}};
  testing::H2Reply listed =
      client.Call({.method = "POST", .header = json, .body = std::string(kListServices)});
  EXPECT_EQ(listed.status, 200);
  EXPECT_THAT(listed.body, HasSubstr("test.svc"));

  // Each frame of a streamed reply comes in a DATA frame of its own, as it was flushed.
  const std::string invoke =
      R"({"jsonrpc":"2.0","id":1,"method":"invoke","params":{"serviceId":"test.svc",)"
      R"("operationId":"stream","input":{"STRUCTURE":{"operation-input":{}}},)"
      R"("ctx":{"appCtx":{}}}})";
  testing::H2Reply streamed = client.Call({.method = "POST", .header = json, .body = invoke});
  EXPECT_EQ(streamed.status, 200);
  EXPECT_EQ(streamed.Header("content-type"), "application/vnd.tuvora.dwix.stream.json");
  // Three outputs and one closing frame make four. The check must stop the test on another count,
  // because the lines below index the list up to 3.
  ASSERT_EQ(streamed.data.size(), 4u) << streamed.body;
  for (int i = 0; i < 3; ++i) {
    // Frame 0 must hold "output":1, frame 1 "output":2 and frame 2 "output":3, so a change of
    // order fails as well.
    EXPECT_THAT(streamed.data[i], HasSubstr(R"("output":)" + std::to_string(i + 1)));
  }
  EXPECT_THAT(streamed.data[3], HasSubstr(R"("result":{})"));
}

TEST_F(JsonRpcTlsTest, AStalledBodyOverHttp2Gets500AndTheConnectionGoesOn) {
  // Set before SetupDWIX, and short so that the stalled request ends after about a second.
  server_->Options.TLSReadTimeout = std::chrono::seconds(1);
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = TlsPort();
  Serving serving(*server_);

  testing::H2Client client(port, ca_.CertPath());
  ASSERT_EQ(client.link().protocol(), "h2");
  // The content-length header gives the whole size while half is sent, rounded down: of 101 bytes,
  // 50 would go out. The server therefore has to keep waiting for the rest.
  const std::string body(kListServices);
  // Half the body comes, then nothing more within the read time-out.
  testing::H2Reply stalled =
      client.Call({.method = "POST",
                   .header = {{"content-type", "application/json"},
                              {"content-length", std::to_string(body.size())}},
                   .body = body.substr(0, body.size() / 2),
                   .stall = true});
  EXPECT_EQ(stalled.status, 500);
  EXPECT_EQ(stalled.Header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(stalled.body, "Error reading request body\n");
  // The stream ends with a proper answer, not a reset.
  EXPECT_FALSE(stalled.reset);

  // A second call on the same client shows that the time-out cost one stream and not the
  // connection.
  testing::H2Reply listed = client.Call(
      {.method = "POST", .header = {{"content-type", "application/json"}}, .body = body});
  EXPECT_EQ(listed.status, 200);
  EXPECT_THAT(listed.body, HasSubstr("com.tuvora.kivra.session"));
}

TEST_F(JsonRpcTlsTest, AStalledBodyOverHttp11Gets500ThroughTheSameTlsSession) {
  server_->Options.TLSReadTimeout = std::chrono::seconds(1);
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = TlsPort();
  Serving serving(*server_);

  // Offering http/1.1 alone keeps the session off HTTP/2, whatever the server would prefer.
  testing::TlsLink link(port, ca_.CertPath(), {"http/1.1"});
  ASSERT_EQ(link.error(), "");
  const std::string body(kListServices);
  // Half the body comes, then nothing more within the read time-out.
  ASSERT_TRUE(
      link.Write("POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                 "Content-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2)));
  std::string answer;
  // Collects the answer until a read brings nothing; closed() then tells the end of the connection
  // from a mere pause.
  for (std::string in; !(in = link.Read()).empty();) answer += in;
  EXPECT_TRUE(link.closed());  // the connection closes after the answer
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 500 Internal Server Error\r\n"));
  // The match at the end also shows that nothing follows the error text.
  EXPECT_THAT(answer, ::testing::EndsWith("\r\n\r\nError reading request body\n"));
}

// Tries three clients on one server: one without a certificate, one whose certificate comes from
// another authority, and one with a certificate from the configured authority. Only the last may
// get an answer.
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
  // The file exists and can be read but holds no certificate. SetupDWIX still succeeds, and the
  // error comes from Serve.
  server_->Options.TLSCACertificate = dir_.Write("ca.pem", "no certificate here\n");
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  EXPECT_EQ(server_->Serve().Text(), "cannot parse CA certificate");
}

// A certificate or key option left empty ends the process, naming what is missing.
TEST_F(JsonRpcTlsTest, HttpsWithoutCertificateOrKeyEndsTheProcess) {
  // The server already runs threads here: a child that only forks could not start more of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  // Runs only in the child of the death test. The log must go to stderr there, because EXPECT_EXIT
  // matches its pattern against the child's stderr.
  const auto fatal = [this] {
    LogToStderr();
    std::ignore = server_->Serve();
  };
  server_->Options.TLSCertificate.clear();
  EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(1),
              "the required flag `--jsonrpc-tls-certificate` was not specified");
  // The certificate is still cleared from the case above, so now both options are missing and the
  // message names both.
  server_->Options.TLSCertificateKey.clear();
  EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(1),
              "`--jsonrpc-tls-certificate` and `--jsonrpc-tls-key` were not specified");
}

// A listener whose socket can accept no more ends the process with the server's fatal record.
TEST_F(JsonRpcTlsTest, AListenerThatCanAcceptNoMoreEndsTheProcess) {
  // In this style the child runs the test again from its beginning up to the death statement, so
  // the port it uses is that of its own listener.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = TlsPort();
  // The loop waits for a full answer, so the listener is broken only once it serves. The sleep
  // gives the process time to end by itself; if it does not, the statement returns and the death
  // test fails.
  EXPECT_EXIT(
      {
        LogToStderr();
        Serving serving(*server_);
        // The TLS handshake answers once the listener serves.
        while (OverTls(port).find("com.tuvora.kivra.session") == std::string::npos) {
        }
        testing::BreakListener(port);
        std::this_thread::sleep_for(std::chrono::seconds(60));
      },
      ::testing::ExitedWithCode(1),
      "Unexpected error while starting jrpc server.*Invalid argument");
}

}  // namespace
}  // namespace peldor::jsonrpc
