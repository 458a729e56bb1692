// The REST server with a test handler installed by SetHandler: its listeners, limits, TLS and
// shutdown as clients and the dated lines on standard error see them.
#include "rest/restapi/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/http/client/client.h"
#include "base/proc/signal_hub.h"
#include "base/stdlog/stdlog.h"
#include "base/sync/chan.h"
#include "testing/broken_listener.h"
#include "testing/dated_lines.h"
#include "testing/h2_client.h"
#include "testing/http_get.h"
#include "testing/raw_exchange.h"
#include "testing/run_command.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"

namespace peldor::rest::restapi {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
namespace http = base::http;

// Every thread of this program, started after this, leaves SIGINT and SIGTERM to the signal
// hub, so the tests may signal the process.
const bool kSignalsBlocked = [] {
  // The call sits in the initialiser of a namespace-scope constant so that it runs before main
  // starts the tests and their threads.
  base::proc::BlockTerminationSignals();
  return true;
}();

// Answers with the path it was given, so a body such as "echo /six" proves that this very request
// reached the handler.
void Echo(const base::Context&, const http::Request& r, http::ResponseWriter& w) {
  std::ignore = w.Write("echo " + r.path);
}

// A GET whose request line and header fields, the blank line that ends them included, are
// exactly `size` bytes.
std::string RequestOfSize(std::size_t size) {
  // The head takes 57 bytes and stops inside the X-Fill value, so the filler added behind it
  // lengthens only that field. Connection: close lets the client read up to the end of the
  // connection.
  const std::string head = "GET /sized HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Fill: ";
  const std::string end = "\r\n\r\n";
  // For 1980 bytes the filler is 1980 - 57 - 4 = 1919 characters. `size` must be at least 61,
  // because the subtraction is unsigned and would wrap round below that.
  return head + std::string(size - head.size() - end.size(), 'f') + end;
}

// Start launches Serve on a second thread and TearDown collects its result. The order of the
// fields matters: they are destroyed from the last to the first, so `served_`, whose destructor
// waits for the async task, goes before the server that the task uses.
class RestServer : public ::testing::Test {
 protected:
  // Runs after the test body, so whatever a handler captured by reference from the body is gone by
  // now. Tests with such handlers wait for Serve to end themselves.
  void TearDown() override {
    if (server_) {
      // Shutdown comes before the wait for Serve, which would otherwise have no reason to return.
      // Tests that shut down themselves make this a second call, and that one has to succeed as
      // well.
      EXPECT_FALSE(server_->Shutdown());
      // The future is invalid when the test has already taken the result with get(), which works
      // only once, or when Start stopped before launching Serve.
      if (served_.valid()) {
        EXPECT_FALSE(served_.get());
      }
    }
  }

  // A server on the loopback host, port 0, serving `handler`, with the options `configure` sets;
  // its listeners are bound when this returns. It takes its signals from the test's run of the
  // hub, as a server of the program does from the program's.
  void Start(http::Handler handler = Echo,
             const std::function<void(ServerOptions&)>& configure = {}) {
    // The settings go in before Listen, and Listen comes before the thread starts. That lets a
    // test read the port from Options as soon as Start returns, without racing Serve.
    server_ = std::make_unique<Server>();
    server_->SetSignals(signals_);
    server_->Options.Host = "127.0.0.1";
    // Runs after the default host is set, so a test can replace it, as the IPv6 test does with
    // "::1".
    if (configure) configure(server_->Options);
    server_->SetHandler(std::move(handler));
    // On failure this leaves only Start, not the calling test, and `served_` stays invalid.
    ASSERT_FALSE(server_->Listen());
    // The async policy forces a thread of its own; a deferred task would not run Serve until
    // someone asked for the result.
    served_ = std::async(std::launch::async, [this] { return server_->Serve(); });
  }

  std::string Lines() { return lines_.Text(); }
  bool WaitForLine(const std::string& text) { return lines_.WaitFor(text); }
  // Waits (bounded) for Serve to return; false when it did not.
  bool Served() { return served_.wait_for(60s) == std::future_status::ready; }

  // Declared first and so destroyed last, after the server that was given it.
  const std::shared_ptr<base::proc::SignalSource> signals_ =
      base::proc::SignalHub::Process().NewRun();
  std::unique_ptr<Server> server_;
  std::future<base::Error> served_;
  testing::DatedLines lines_;
};

// Follows a whole run: the port is known after Start, the first line announces the address, a
// request is answered, and Shutdown makes Serve return without an error.
TEST_F(RestServer, ByDefaultOnePlainListenerServesAndSaysWhereInADatedLine) {
  Start();
  const std::string address = "127.0.0.1:" + std::to_string(server_->Options.Port);
  // Waiting for the line here keeps the later comparison of the whole text from depending on how
  // fast the serving thread starts.
  ASSERT_TRUE(WaitForLine("Serving peldor at"));
  EXPECT_FALSE(server_->UnixListener().value.has_value());
  EXPECT_FALSE(server_->TLSListener().value.has_value());
  EXPECT_EQ(testing::HttpGet("http://" + address + "/stats/x").body, "echo /stats/x");
  ASSERT_FALSE(server_->Shutdown());
  ASSERT_TRUE(Served());
  // Takes the result, which makes the future invalid, so TearDown won't ask for it again.
  EXPECT_FALSE(served_.get());
  // MatchesRegex has to match the entire text, so a third line, or the two lines in the other
  // order, would fail the test.
  EXPECT_THAT(Lines(), ::testing::MatchesRegex(
                           std::string(testing::kDatedLineStart) + "Serving peldor at http://" +
                           address + "\n" + testing::kDatedLineStart +
                           "Stopped serving peldor at http://" + address + "\n"));
}

// The brackets keep the colons of the address apart from the one before the port, as URLs require.
TEST_F(RestServer, AnIPv6HostIsServedInBrackets) {
  Start(Echo, [](ServerOptions& o) { o.Host = "::1"; });
  const std::string address = "[::1]:" + std::to_string(server_->Options.Port);
  EXPECT_TRUE(WaitForLine("Serving peldor at http://" + address + "\n"));
  EXPECT_EQ(testing::HttpGet("http://" + address + "/six").body, "echo /six");
}

TEST_F(RestServer, TheHeaderLimitCountsTheRequestLineAndHeaderFields) {
  // 2KiB as the command line reads it for this server.
  Start(Echo, [](ServerOptions& o) { o.MaxHeaderSize = 2000; });
  // 20 bytes under the limit of 2000 is served, and 20 bytes over it is refused below. The two
  // requests differ only in the length of the X-Fill value.
  EXPECT_THAT(testing::RawOverTcp(server_->Options.Port, RequestOfSize(1980)),
              ::testing::StartsWith("HTTP/1.1 200"));
  // 431 is the HTTP status for header fields that are too large.
  EXPECT_THAT(testing::RawOverTcp(server_->Options.Port, RequestOfSize(2020)),
              ::testing::StartsWith("HTTP/1.1 431"));
}

TEST_F(RestServer, WithoutKeepAliveEveryAnswerClosesItsConnection) {
  Start(Echo, [](ServerOptions& o) { o.KeepAlive = {}; });
  // Both requests go out on one connection and neither asks for it to be closed, so the
  // Connection: close in the answer is the server's own doing.
  const std::string answer = testing::RawOverTcp(
      server_->Options.Port, "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(answer, HasSubstr("Connection: close\r\n"));
  EXPECT_THAT(answer, Not(HasSubstr("echo /b")));
}

TEST_F(RestServer, ServesOverAUnixSocket) {
  // A fresh directory means that nothing can already be lying at the socket path.
  testing::TempDir dir;
  const std::string path = dir.File("p.sock");
  Start(Echo, [&](ServerOptions& o) {
    o.EnabledListeners = {"unix"};
    o.SocketPath = path;
  });
  EXPECT_TRUE(WaitForLine("Serving peldor at unix://" + path + "\n"));
  // Naming only "unix" replaces the default set of listeners, so no plain HTTP port is open.
  EXPECT_FALSE(server_->HTTPListener().value.has_value());
  // The request asks for the connection to be closed, which ends the answer right after the body
  // and makes the EndsWith check below possible.
  const std::string answer =
      testing::RawOverUnixSocket(path, "GET /u HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(answer, ::testing::EndsWith("echo /u"));
  // Shut down inside the body, both to see the closing line and because `dir` is destroyed before
  // TearDown runs.
  ASSERT_FALSE(server_->Shutdown());
  EXPECT_TRUE(WaitForLine("Stopped serving peldor at unix://" + path + "\n"));
}

TEST_F(RestServer, AFileLeftAtTheSocketPathFailsServe) {
  testing::TempDir dir;
  // An ordinary file occupies the path, and binding a unix socket to an existing path fails.
  const std::string path = dir.Write("p.sock", "left by an earlier run");
  // A server of its own instead of Start, which asserts that Listen succeeds. Here Serve is called
  // without Listen and has to open the listener itself.
  Server s;
  s.Options.EnabledListeners = {"unix"};
  s.Options.SocketPath = path;
  s.SetHandler(Echo);
  EXPECT_TRUE(s.Serve());
  // The failure is only returned: neither a "Serving" line nor an error line is written.
  EXPECT_EQ(Lines(), "");
}

TEST_F(RestServer, UnknownSchemesOpenNothingAndServeEndsAtTheSignal) {
  // An unknown scheme is not an error: Listen, which Start asserts, succeeds without opening
  // anything.
  Start(Echo, [](ServerOptions& o) { o.EnabledListeners = {"bogus"}; });
  EXPECT_FALSE(server_->HTTPListener().value.has_value());
  // Without a listener nothing tells when Serve reads the signals. The test takes them through
  // the run as well, so the signal does not end the test program however early it comes, and
  // Serve, when it starts reading after the signal, is still offered it.
  base::Chan<int> own(1);
  // The subscription must be in place before the signal is sent, or the signal could arrive with
  // no one reading it.
  const base::proc::SignalSource::SubscriptionId id = signals_->Subscribe(own);
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  // Blocks until the hub has delivered the signal, so the test goes on only once it has really
  // arrived.
  EXPECT_EQ(own.Recv(base::Context::Background()).item, SIGTERM);
  ASSERT_TRUE(Served());
  // Ends the subscription while the local channel it refers to still exists.
  signals_->Unsubscribe(id);
  EXPECT_FALSE(served_.get());
  // The dots of the message are escaped so that they match only themselves, and the trailing .*
  // leaves room for what follows that line.
  EXPECT_THAT(Lines(), ::testing::MatchesRegex(std::string(testing::kDatedLineStart) +
                                               "Shutting down\\.\\.\\. \n.*"));
}

// Read as a table: https with no TLS read time-out takes the plain 10s; https with 5s keeps its
// 5s; http alone leaves the TLS value at 0s, although the plain one is 10s.
TEST_F(RestServer, TheTlsTimeOutsTakeTheirPlainTwinsOnlyWithHttps) {
  struct Case {
    std::vector<std::string> schemes;
    base::Duration tlsRead;
    base::Duration expected;
    // A zero option, given or not, is "not set".
  } cases[] = {{{"https"}, 0s, 10s}, {{"https"}, 5s, 5s}, {{"http"}, 0s, 0s}};
  for (const Case& c : cases) {
    Server s;
    s.Options.Host = "127.0.0.1";
    s.Options.EnabledListeners = c.schemes;
    s.Options.ReadTimeout = 10s;
    s.Options.WriteTimeout = 20s;
    s.Options.TLSReadTimeout = c.tlsRead;
    // Listen is the step that fills in the TLS options, so Serve isn't needed. It succeeds for
    // https without a certificate, since that is only asked for in Serve.
    ASSERT_FALSE(s.Listen());
    EXPECT_EQ(s.Options.TLSReadTimeout, c.expected);
    // No case sets the TLS write time-out, so it shows the plain 20s with https and stays zero
    // without.
    EXPECT_EQ(s.Options.TLSWriteTimeout, c.schemes[0] == "https" ? 20s : 0s);
  }
}

// Our TLS listener as the openssl client sees it: only HTTP/1.1 is offered, only TLS 1.2 and
// later, only the ECDHE AEAD suites, only the P-256 group.
TEST_F(RestServer, TlsOffersHttp11ThenH2AndRefusesOldOrWeakClients) {
  testing::TestCa ca;
  // The certificate must hold an RSA key, because the suite expected to work below,
  // ECDHE-RSA-AES256-GCM-SHA384, signs with RSA. With another key type that case would fail for
  // the wrong reason.
  const testing::IssuedCert cert = ca.Issue({.rsa = true});
  Start(Echo, [&](ServerOptions& o) {
    o.EnabledListeners = {"https"};
    o.TLSCertificate = cert.cert_path;
    o.TLSCertificateKey = cert.key_path;
  });
  const int port = server_->Options.TLSPort;
  EXPECT_TRUE(WaitForLine("Serving peldor at https://127.0.0.1:" + std::to_string(port) + "\n"));
  // The doubled backslashes leave the escapes as text in the string, unlike in the raw requests
  // elsewhere; turning them into line ends is left to OverTls.
  const std::string request = "GET /tls HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n\\r\\n";
  // Each case gives the openssl client different options. SECLEVEL=0 makes the client itself
  // willing to use TLS 1.1, so that the refusal comes from the server. AES256-SHA has no ECDHE key
  // exchange and is no AEAD suite, and X25519 offers a group other than P-256.
  struct Case {
    std::string clientOptions;
    bool served;
  } cases[] = {
      {"-alpn h2,http/1.1", true},           {"-tls1_1 -cipher DEFAULT@SECLEVEL=0", false},
      {"-tls1_2 -cipher AES256-SHA", false}, {"-tls1_2 -cipher ECDHE-RSA-AES256-GCM-SHA384", true},
      {"-tls1_2 -groups X25519", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientOptions);
    const std::string out = testing::OverTls(port, request, c.clientOptions).out;
    if (c.served) {
      EXPECT_THAT(out, HasSubstr("echo /tls"));
    } else {
      // Only the missing body is checked, not the client's error text, which depends on how the
      // handshake failed.
      EXPECT_THAT(out, Not(HasSubstr("echo /tls")));
    }
    // The client lists h2 first and still gets http/1.1, so it is the server's order of preference
    // that decides. A client that offers h2 alone is covered by the next test.
    if (c.clientOptions.starts_with("-alpn h2,")) {
      EXPECT_THAT(out, HasSubstr("ALPN protocol: http/1.1"));
    }
  }
}

TEST_F(RestServer, OnlyTheHttpsListenerServesAClientThatOffersH2Alone) {
  testing::TestCa ca;
  const testing::IssuedCert cert = ca.Issue();
  // Both listeners run in one server with one handler, so the different treatment of HTTP/2 below
  // comes from the listener alone.
  Start(Echo, [&](ServerOptions& o) {
    o.EnabledListeners = {"http", "https"};
    o.TLSCertificate = cert.cert_path;
    o.TLSCertificateKey = cert.key_path;
  });
  const int port = server_->Options.TLSPort;
  EXPECT_TRUE(WaitForLine("Serving peldor at https://127.0.0.1:" + std::to_string(port) + "\n"));
  // The client is given the CA's certificate, the issuer of the one the server presents.
  testing::H2Client client(port, ca.CertPath());
  // An ASSERT, since an HTTP/2 call makes no sense on a connection that settled on another
  // protocol.
  ASSERT_EQ(client.link().protocol(), "h2");
  testing::H2Reply reply = client.Call({.path = "/over-h2"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "echo /over-h2");
  // The plain listener takes no HTTP/2: its preface is no HTTP/1.1 request.
  const std::string plain =
      testing::RawOverTcp(server_->Options.Port, testing::H2Wire::Preface()).substr(0, 16);
  // Sixteen characters are just the length of the expected text, so the rest of the status line is
  // left open.
  EXPECT_EQ(plain, "HTTP/1.1 400 Bad");
}

// A body that cannot be read, however it fails, reaches the handler, which answers it (the API's
// routes do: base/openapi/server/binding.h), and then the connection closes.
TEST_F(RestServer, ABodyThatCannotBeReadReachesTheHandler) {
  testing::TempDir dir;
  const std::string path = dir.File("rest.sock");
  Start(
      [](const base::Context&, const http::Request& r, http::ResponseWriter& w) {
        // Echoes the bytes that arrived before the failure along with the verdict. "unreadable ab"
        // thus shows both that the error was flagged and that the partial body was kept.
        std::ignore = w.Write((r.body_error ? "unreadable " : "read ") + r.body);
      },
      [&](ServerOptions& o) {
        o.EnabledListeners = {"http", "unix"};
        o.SocketPath = path;
        // Short, so that the stalled request is given up quickly; the other two fail by
        // themselves, without waiting for it.
        o.ReadTimeout = 300ms;
      });
  const std::string head = "POST /stats/x HTTP/1.1\r\nHost: x\r\n";
  // Three ways to fail after the same two bytes "ab": a next chunk whose size, "zz", is no
  // hexadecimal number; a client that goes silent after 2 of 10 bytes; and a client that ends its
  // side after 2 of 10.
  const struct {
    std::string request;
    bool shut_sending;  // the client shuts its sending side after the request
    bool over_unix;     // also over the unix socket, whose listener has no read time-out
  } cases[] = {
      {head + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n", false, true},
      // Stalls until the read time-out passes.
      {head + "Content-Length: 10\r\n\r\nab", false, false},
      // Ends before its length.
      {head + "Content-Length: 10\r\n\r\nab", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::vector<std::string> answers = {
        testing::RawOverTcp(server_->Options.Port, c.request, c.shut_sending)};
    // The stalled request is left out here, as on this socket nothing would end the wait for its
    // missing 8 bytes.
    if (c.over_unix) answers.push_back(testing::RawOverUnixSocket(path, c.request, c.shut_sending));
    for (const std::string& answer : answers) {
      EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
      // The blank line in the expected ending pins the body to exactly "unreadable ab", with
      // nothing before it.
      EXPECT_THAT(answer, ::testing::EndsWith("\r\n\r\nunreadable ab"));
    }
  }
}

TEST_F(RestServer, WithACaOnlyClientsWithACertificateFromItAreServed) {
  testing::TestCa ca;
  const testing::IssuedCert cert = ca.Issue();
  Start(Echo, [&](ServerOptions& o) {
    o.EnabledListeners = {"https"};
    o.TLSCertificate = cert.cert_path;
    o.TLSCertificateKey = cert.key_path;
    // Setting the CA is what makes the listener demand a client certificate; the other TLS tests
    // leave it out and serve clients without one.
    o.TLSCACertificate = ca.CertPath();
  });
  const int port = server_->Options.TLSPort;
  const std::string request = "GET /mtls HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n\\r\\n";
  // The check is on the missing answer and not on the handshake: under TLS 1.3 a client can finish
  // its side before the server has rejected it for having no certificate.
  EXPECT_THAT(testing::OverTls(port, request).out, Not(HasSubstr("echo /mtls")));
  // Issued by the same CA that the server was told to accept, and marked for client use.
  const testing::IssuedCert client = ca.Issue({.client = true});
  EXPECT_THAT(
      testing::OverTls(port, request, "-cert " + client.cert_path + " -key " + client.key_path).out,
      HasSubstr("echo /mtls"));
}

// The server's own certificate and key are good here, so the CA file is the only possible cause of
// the error.
TEST_F(RestServer, ACaFileWithoutACertificateIsAnErrorOfServe) {
  testing::TempDir dir;
  testing::TestCa ca;
  const testing::IssuedCert cert = ca.Issue();
  Server s;
  s.Options.Host = "127.0.0.1";
  s.Options.EnabledListeners = {"https"};
  s.Options.TLSCertificate = cert.cert_path;
  s.Options.TLSCertificateKey = cert.key_path;
  // The file can be opened and read but holds no certificate, which separates the parse error from
  // the read error in the next test.
  s.Options.TLSCACertificate = dir.Write("ca.pem", "no certificate here\n");
  s.SetHandler(Echo);
  EXPECT_EQ(s.Serve().Text(), "cannot parse CA certificate");
}

// Neither certificate nor key is set, which by itself would end the process, as the death test
// below shows. Getting an ordinary error back proves that the CA file is examined before those
// flags.
TEST_F(RestServer, WithoutACertificateTheCaFileIsReadFirstAndItsErrorEndsServe) {
  testing::TempDir dir;
  const std::string missing = dir.path() + "/absent-ca.pem";
  const std::pair<std::string, std::string> cases[] = {
      {missing, "open " + missing + ": cannot read file"},
      {dir.Write("ca.pem", "no certificate here\n"), "cannot parse CA certificate"},
  };
  for (const auto& [caFile, text] : cases) {
    Server s;
    s.Options.Host = "127.0.0.1";
    s.Options.EnabledListeners = {"https"};
    s.Options.TLSCACertificate = caFile;
    s.SetHandler(Echo);
    EXPECT_EQ(s.Serve().Text(), text);
  }
}

TEST_F(RestServer, ASecondSignalWhileARequestIsHeldIsOnlyReported) {
  // `entered` tells the test that the request is inside the handler; `release` keeps it there
  // until both signals have been handled.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The handler captures the promises by reference, so Serve must have returned before the test
  // body ends. It also works for one request only, as set_value throws on a second call.
  Start([&](const base::Context&, const http::Request&, http::ResponseWriter& w) {
    entered.set_value();
    released.wait();
    std::ignore = w.Write("late");
  });
  const std::string address = "127.0.0.1:" + std::to_string(server_->Options.Port);
  // The client blocks until its answer comes, so it needs a thread of its own while the test sends
  // signals.
  auto held = std::async(std::launch::async, [&] {
    return testing::RawOverTcp(server_->Options.Port, "GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
  });
  // A signal sent before the request was being handled would find nothing to wait for, and the
  // server could be gone before the second one.
  entered.get_future().wait();
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  // Waiting between the two signals is necessary: a second SIGINT sent while the first is still
  // pending would merge with it, and only one would be seen.
  ASSERT_TRUE(WaitForLine("Shutting down... \n"));
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  EXPECT_TRUE(WaitForLine("Server already shutting down\n"));
  // Only now may the request finish; released earlier, it could let the shutdown complete before
  // the second signal was reported.
  release.set_value();
  // The held request still gets its full answer, although shutdown began while it was being
  // handled.
  EXPECT_THAT(held.get(), HasSubstr("late"));
  ASSERT_TRUE(Served());
  EXPECT_FALSE(served_.get());
  EXPECT_THAT(Lines(), HasSubstr("Stopped serving peldor at http://" + address + "\n"));
}

// The opposite of the test before: here the handler doesn't finish, so the graceful time-out has
// to end the wait.
TEST_F(RestServer, AHandlerPastTheGracePeriodIsReportedAndServeStillReturns) {
  std::promise<void> entered;
  Start(
      [&](const base::Context& ctx, const http::Request&, http::ResponseWriter&) {
        entered.set_value();
        ctx.Wait();  // never answers; only the client's going away ends it
      },
      [](ServerOptions& o) { o.GracefulTimeout = 1s; });
  auto held = std::async(std::launch::async, [&] {
    return testing::RawOverTcp(server_->Options.Port, "GET /never HTTP/1.1\r\nHost: x\r\n\r\n");
  });
  entered.get_future().wait();
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  ASSERT_TRUE(Served());
  // Running out of time is reported in a line on standard error, but Serve itself returns no
  // error.
  EXPECT_FALSE(served_.get());
  EXPECT_THAT(Lines(), HasSubstr("HTTP server Shutdown: "));
  EXPECT_THAT(Lines(), HasSubstr("Stopped serving peldor at http://"));
  // The client's thread ends once its connection does; this waits for that before the locals go.
  held.wait();
}

TEST_F(RestServer, WithoutHandlerOrAPIServeRefuses) {
  // Built without an API object and given no handler, so Serve has nothing to answer requests with
  // and returns an error instead of ending the process.
  Server s;
  s.Options.Host = "127.0.0.1";
  EXPECT_EQ(s.Serve().Text(), "can't create the default handler, as no api is set");
  s.SetHandler(Echo);
  EXPECT_TRUE(s.GetHandler());
  // Takes the early return in SetAPI, which clears the handler too, even one that was installed
  // with SetHandler and never came from an API object.
  s.SetAPI(nullptr);
  EXPECT_FALSE(s.GetHandler());
}

TEST(RestServerDeathTest, HttpsWithoutCertificateFilesEndsWithStatusOne) {
  // This style starts the test program afresh for the child instead of only forking it, which
  // matters because a forked child would lack the other threads of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A CA file that reads well does not stand in for the certificate.
  testing::TestCa ca;
  // The file names are mere placeholders that need not exist: what counts is which of the two
  // flags is empty. The message uses the plural when both are missing and names the single flag
  // otherwise.
  struct Case {
    std::string certificate;
    std::string key;
    std::string caFile;
    std::string text;
  } cases[] = {
      {"", "", "", "the required flags `--tls-certificate` and `--tls-key` were not specified"},
      {"", "key.pem", "", "the required flag `--tls-certificate` was not specified"},
      {"cert.pem", "", "", "the required flag `--tls-key` was not specified"},
      {"", "", ca.CertPath(),
       "the required flags `--tls-certificate` and `--tls-key` were not specified"},
  };
  for (const Case& c : cases) {
    // The server is built inside the statement, so it exists only in the child process. The
    // pattern is anchored at both ends: the one dated line must be all that the child writes to
    // standard error.
    EXPECT_EXIT(
        {
          Server s;
          s.Options.Host = "127.0.0.1";
          s.Options.EnabledListeners = {"https"};
          s.Options.TLSCertificate = c.certificate;
          s.Options.TLSCertificateKey = c.key;
          s.Options.TLSCACertificate = c.caFile;
          s.SetHandler(Echo);
          std::ignore = s.Serve();
        },
        ::testing::ExitedWithCode(1), "^" + std::string(testing::kDatedLineStart) + c.text + "\n$");
  }
}

TEST(RestServerDeathTest, AListenerThatCanAcceptNoMoreEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole scenario is a lambda because EXPECT_EXIT runs its statement in the child process,
  // where the server, its thread and the broken listener must all live.
  const auto serveAndBreak = [] {
    Server s;
    s.Options.Host = "127.0.0.1";
    s.SetHandler(Echo);
    // Asking for the listener before Serve runs gives the address and port without racing the
    // serving thread.
    const auto http = s.HTTPListener().value;
    // Serve runs on another thread, leaving this one free to query the server and then break its
    // listener.
    std::jthread serving([&] { std::ignore = s.Serve(); });
    // Once the listener answers, it serves.
    while (testing::HttpGet("http://" + http->address + "/").body != "echo /") {
    }
    testing::BreakListener(http->port);
    // Keeps the child alive while the serving thread notices the broken listener; the exit from
    // that thread cuts the sleep short. If no exit came, the test would fail after this minute.
    std::this_thread::sleep_for(std::chrono::seconds(60));
  };
  // The system chooses the port, so the pattern accepts any number. It is anchored only at the
  // end, since the line announcing the server may come first. "Invalid argument" is the system's
  // text for the error that accept returns.
  EXPECT_EXIT(
      serveAndBreak(), ::testing::ExitedWithCode(1),
      std::string(testing::kDatedLineStart) + "accept tcp 127.0.0.1:[0-9]+: Invalid argument\n$");
}

}  // namespace
}  // namespace peldor::rest::restapi
