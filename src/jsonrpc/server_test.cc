/*
 * Drives a real server over loopback connections and checks its answers, its log records and how
 * it stops. The usual order is options first, then SetupDWIX, then a Serving object that keeps the
 * server running beside the test while clients call the port found by PortOf. Options have to be
 * set before a listener opens, because the server reads them at that point. Tests that expect
 * Serve to return at once call it directly on their own thread.
 */
#include "jsonrpc/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dwixruntime/log/log_capture.h"
#include "jsonrpc/logger.h"
#include "jsonrpc/server_test_util.h"
#include "plogger/log_capture.h"

namespace peldor::jsonrpc {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Takes the result of a listener getter, which opens the listeners when needed, so the port is
// known even before Serve runs. Without a listener it records a failure and gives 0 instead of
// reading an empty optional.
int PortOf(const base::Result<std::optional<base::http::BoundAddress>>& listener) {
  EXPECT_FALSE(listener.err) << listener.err.Text();
  EXPECT_TRUE(listener.value.has_value());
  return listener.value ? listener.value->port : 0;
}

class JsonRpcServerTest : public ::testing::Test {
 protected:
  // Declared before server_, whose initialiser uses it. Members are destroyed in reverse order, so
  // the directory also outlives the server.
  testing::TempDir dir_;
  std::unique_ptr<Server> server_ = NewTestServer(dir_);
};

// The host option (--jsonrpc-host) names 127.0.0.1, yet another address of the machine is
// answered too: the listener is on every interface, and the host only gives the TLS host its
// default.
TEST_F(JsonRpcServerTest, ServesThePlainListenerOnEveryInterfaceAndListsTheServices) {
  // Opened before set-up, because the record about the authentication filter checked at the end is
  // written during SetupDWIX.
  plogger::LogCapture log(Loggers());
  server_->Options.Host = "127.0.0.1";
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = PortOf(server_->HTTPListener());
  EXPECT_FALSE(server_->TLSListener().value.has_value());
  Serving serving(*server_);

  // The path is arbitrary: the one handler answers on every path.
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/any/path";
  auto [out, status] = DwixCall("com.tuvora.dwix.std.introspection.service list '{}' --url " + url);
  EXPECT_EQ(status, 0) << out;
  for (const char* id : {"com.tuvora.kivra.session", "com.tuvora.dwix.std.introspection.provider",
                         "com.tuvora.dwix.std.introspection.service",
                         "com.tuvora.dwix.std.introspection.operation"}) {
    EXPECT_THAT(out, HasSubstr(std::string("\"") + id + "\""));
  }
  RawClient other(port, "127.0.0.2");
  other.Send(kListServices);
  EXPECT_THAT(other.ReadAnswer(), HasSubstr("com.tuvora.kivra.session"));
  EXPECT_EQ(server_->Options.Host, "127.0.0.1") << "the bound address is not written back";

  // Shutdown and the result of Serve come before the log is read, so that the record of the
  // stopped listener is there to find.
  EXPECT_FALSE(server_->Shutdown());
  EXPECT_FALSE(serving.Result());
  const std::string text = log.Text();
  EXPECT_THAT(
      text,
      HasSubstr("Jrpc Server Serving Peldor at \t{\"Peldor\": \"MVP\", \"string\": \"http://"));
  EXPECT_THAT(text, HasSubstr(":" + std::to_string(port) + "\""));
  EXPECT_THAT(text, HasSubstr("Jrpc Server Stopped serving Peldor at "));
  EXPECT_THAT(text, HasSubstr("Completed dWIX AuthenticationFilter setup"));
}

TEST_F(JsonRpcServerTest, AnOperationTheMetadataDoesNotOpenNeedsACaller) {
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  Serving serving(*server_);
  const std::string url = "http://127.0.0.1:" + std::to_string(PortOf(server_->HTTPListener()));
  auto [out, status] = DwixCall("com.tuvora.dwix.std.introspection.provider get '{}' --url " + url);
  // The client reports the refusal through its exit status as well as in the printed error.
  EXPECT_EQ(status, 1);
  EXPECT_THAT(out, HasSubstr("com.tuvora.dwix.std.errors.unauthenticated"));
  EXPECT_THAT(out, HasSubstr("dwix.security.authentication.invalid"));
}

// An input object without a tag is no value: the local provider refuses the missing input as an
// invalid argument, while a field without a tag inside a structure is left unset.
TEST_F(JsonRpcServerTest, AnInputWithoutATagIsAnInvalidArgumentAndAFieldWithoutOneIsUnset) {
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  Serving serving(*server_);
  RawClient client(PortOf(server_->HTTPListener()));
  // Builds a list request whose tagged empty input is swapped for the given text. The tagged text
  // must occur in kListServices; otherwise find gives npos and replace throws.
  auto listWith = [](std::string_view input) {
    std::string body(kListServices);
    const std::string tagged = R"({"STRUCTURE":{"operation-input":{}}})";
    body.replace(body.find(tagged), tagged.size(), input);
    return body;
  };

  dwixruntime::log::LogCapture captured;
  client.Send(listWith(R"({"other":1})"));
  const std::string refused = client.ReadAnswer();
  // A refused call is still a 200 at the HTTP level; the error is told by a header and by the
  // body.
  EXPECT_THAT(refused, HasSubstr("200 OK"));
  std::string head = refused.substr(0, refused.find("\r\n\r\n"));
  // HTTP header names are case-insensitive, so the head is lowered before the comparison. The
  // unsigned char parameter matters because tolower is undefined for negative values.
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_THAT(head, HasSubstr("\r\ndwix-error: com.tuvora.dwix.std.errors.invalid_argument"));
  EXPECT_THAT(refused, HasSubstr(R"("id":"dwix.method.input.invalid")"));
  EXPECT_THAT(refused, HasSubstr(R"("default_message":"Invalid input to method 'list'")"));
  EXPECT_EQ(captured.Count(dwixruntime::log::LogCapture::kError,
                           "Expected input of type STRUCTURE but found nil"),
            1);

  // The untagged object now sits in a field, one level below a properly tagged input, so the call
  // goes through and lists the services.
  client.Send(listWith(R"({"STRUCTURE":{"operation-input":{"note":{"other":1}}}})"));
  EXPECT_THAT(client.ReadAnswer(), HasSubstr("com.tuvora.kivra.session"));
}

TEST_F(JsonRpcServerTest, ABodyThatCannotBeReadGets500AndTheConnectionCloses) {
  // The first case fails on its chunk size, as "zz" is not hexadecimal. The second sends two of
  // ten promised bytes and the third leaves out the closing zero-size chunk, so both wait for the
  // read time-out. The last is ended by the client shutting its sending side.
  const std::string head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  const struct {
    std::string request;
    bool shut_sending;  // the client shuts its sending side after the request
  } cases[] = {
      {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", false},
      // Stalls until the read time-out passes.
      {head + "Content-Length: 10\r\n\r\n{}", false},
      {head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", false},
      // Ends before its length.
      {head + "Content-Length: 10\r\n\r\n{}", true},
  };
  // Keeps the stalled cases short; it has to be set before the listener opens.
  server_->Options.ReadTimeout = std::chrono::milliseconds(300);
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  Serving serving(*server_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Each case needs its own connection, because the server closes it after the 500.
    RawClient client(PortOf(server_->HTTPListener()));
    client.SendRaw(c.request);
    if (c.shut_sending) client.ShutSending();
    const std::string answer = client.ReadAnswer();
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 500 Internal Server Error\r\n"));
    EXPECT_THAT(answer, HasSubstr("\r\nContent-Type: text/plain; charset=utf-8\r\n"));
    EXPECT_THAT(answer, EndsWith("\r\n\r\nError reading request body\n"));
    EXPECT_TRUE(client.ClosedByServer());
  }
}

TEST_F(JsonRpcServerTest, ASecondSetupIsRefusedAndTheFirstHandlerServesOn) {
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  // The refusal leaves the first handler in place, which the call below proves by getting its
  // list.
  base::Error again = server_->SetupDWIX(base::Context::Background(), TestConfiguration());
  EXPECT_EQ(again.Text(), "jsonRpcHandler is already set");
  Serving serving(*server_);
  RawClient client(PortOf(server_->HTTPListener()));
  client.Send(kListServices);
  EXPECT_THAT(client.ReadAnswer(), HasSubstr("com.tuvora.dwix.std.introspection.operation"));
}

TEST_F(JsonRpcServerTest, ServeWithoutAHandlerFailsAfterOpeningTheListeners) {
  // Serve opens the listeners, finds no handler and returns, so it can be called here without a
  // second thread.
  EXPECT_EQ(server_->Serve().Text(),
            "jsonRpc handler must be configured prior to starting jsonserver");
  EXPECT_TRUE(server_->HTTPListener().value.has_value());
}

TEST_F(JsonRpcServerTest, UnknownSchemesOpenNothingAndShutdownEndsServe) {
  // The list is not empty, so the default of "http" does not apply, and an unknown name opens no
  // listener and gives no error.
  server_->Options.EnabledListeners = {"ftp"};
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  EXPECT_FALSE(server_->hasScheme("http"));
  EXPECT_FALSE(server_->HTTPListener().value.has_value());
  EXPECT_FALSE(server_->TLSListener().value.has_value());
  // With no listener open there is no connection to wait for, yet Serve still has to end cleanly
  // once Shutdown is called.
  Serving serving(*server_);
  EXPECT_FALSE(server_->Shutdown());
  EXPECT_FALSE(serving.Result());
}

TEST_F(JsonRpcServerTest, ShutdownFromManyThreadsAtOnceNeverFails) {
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  Serving serving(*server_);
  std::array<base::Error, 3> results;
  {
    // The inner scope joins the threads: jthread's destructor waits, so all three results are
    // written before they are read. Each thread writes its own slot, so the array needs no lock.
    std::array<std::jthread, 3> callers;
    for (size_t i = 0; i < callers.size(); ++i) {
      callers[i] = std::jthread([this, &results, i] { results[i] = server_->Shutdown(); });
    }
  }
  for (const base::Error& err : results) EXPECT_FALSE(err);
  EXPECT_FALSE(serving.Result());
  // One more call, after Serve has already returned, must be harmless too.
  EXPECT_FALSE(server_->Shutdown());
}

TEST_F(JsonRpcServerTest, ShutdownBeforeServeStopsItOnceStarted) {
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  EXPECT_FALSE(server_->Shutdown());
  // Runs on the test's own thread, so a shutdown forgotten because it came too early would show as
  // a hang.
  EXPECT_FALSE(server_->Serve());
}

TEST_F(JsonRpcServerTest, AListenLimitHoldsTheNextConnectionUntilOneCloses) {
  server_->Options.ListenLimit = 1;
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = PortOf(server_->HTTPListener());
  Serving serving(*server_);
  RawClient first(port);
  first.Send(kListServices);
  // Waiting for this answer makes sure that the first connection holds the only slot before the
  // second one connects.
  ASSERT_THAT(first.ReadAnswer(), HasSubstr("200 OK"));
  RawClient second(port);
  second.Send(kListServices);
  // The first connection is served on while the second waits to be accepted.
  for (int i = 0; i < 3; ++i) {
    first.Send(kListServices);
    ASSERT_THAT(first.ReadAnswer(), HasSubstr("200 OK"));
  }
  // The system completes the second connection and buffers its request, but the server has not
  // accepted it, so there is nothing to read. Closing the first frees the slot and the waiting
  // request is answered.
  EXPECT_FALSE(second.ReadyNow());
  first.Close();
  EXPECT_THAT(second.ReadAnswer(), HasSubstr("com.tuvora.kivra.session"));
}

// A keep-alive of zero or below turns HTTP keep-alive off.
TEST_F(JsonRpcServerTest, WithoutKeepAliveTheServerClosesAfterEachAnswer) {
  for (base::Duration keepAlive :
       {base::Duration::zero(), base::Duration(-std::chrono::seconds(1))}) {
    // A new server for each value, since a second SetupDWIX on the same one would be refused.
    std::unique_ptr<Server> server = NewTestServer(dir_);
    server->Options.KeepAlive = keepAlive;
    ASSERT_FALSE(server->SetupDWIX(base::Context::Background(), TestConfiguration()));
    Serving serving(*server);
    RawClient client(PortOf(server->HTTPListener()));
    client.Send(kListServices);
    EXPECT_THAT(client.ReadAnswer(), HasSubstr("200 OK"));
    EXPECT_TRUE(client.ClosedByServer());
  }
}

// Limits applied only above zero, and time-outs of zero or below that mean none: a connection is
// served as with no limit and no time-out at all.
TEST_F(JsonRpcServerTest, NegativeLimitsAndTimeOutsLimitNothing) {
  server_->Options.ListenLimit = -1;
  server_->Options.ReadTimeout = -std::chrono::seconds(5);
  server_->Options.WriteTimeout = -std::chrono::seconds(5);
  server_->Options.CleanupTimeout = -std::chrono::seconds(5);
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const int port = PortOf(server_->HTTPListener());
  Serving serving(*server_);
  RawClient first(port);
  RawClient second(port);
  // The two connections take turns: a limit of one would leave the second unanswered, and the
  // second round shows that both stay open between requests.
  for (int i = 0; i < 2; ++i) {
    first.Send(kListServices);
    EXPECT_THAT(first.ReadAnswer(), HasSubstr("200 OK"));
    second.Send(kListServices);
    EXPECT_THAT(second.ReadAnswer(), HasSubstr("200 OK"));
  }
  EXPECT_FALSE(server_->Shutdown());
  EXPECT_FALSE(serving.Result());
}

// A number outside a port's range is refused where the listener opens, not cut to another port.
TEST_F(JsonRpcServerTest, APortOutOfRangeIsRefusedWhenTheListenerOpens) {
  // The member pointer picks the port option a case sets. 65536 is the first number above the
  // range; cut to 16 bits, 70000 would become port 4464 and -1 would become 65535.
  const struct {
    std::vector<std::string> schemes;
    int ServerOptions::*port;
    int value;
  } cases[] = {
      {{"http"}, &ServerOptions::JsonrpcPort, 70000},
      {{"http"}, &ServerOptions::JsonrpcPort, -1},
      {{"https"}, &ServerOptions::JsonrpcTLSPort, 65536},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Server> server = NewTestServer(dir_);
    server->Options.EnabledListeners = c.schemes;
    server->Options.*c.port = c.value;
    // Set-up succeeds with the bad port, because the number is checked later, when Serve opens the
    // listener.
    ASSERT_FALSE(server->SetupDWIX(base::Context::Background(), TestConfiguration()));
    base::Error err = server->Serve();
    EXPECT_EQ(err.Text(), "listen tcp :" + std::to_string(c.value) + ": invalid port");
  }
}

TEST_F(JsonRpcServerTest, AnIdleConnectionDoesNotHoldTheShutdown) {
  plogger::LogCapture log(Loggers());
  ASSERT_FALSE(server_->SetupDWIX(base::Context::Background(), TestConfiguration()));
  Serving serving(*server_);
  RawClient idle(PortOf(server_->HTTPListener()));
  idle.Send(kListServices);
  // After this answer the connection is open with no request under way, which is the idle state
  // the test needs.
  ASSERT_THAT(idle.ReadAnswer(), HasSubstr("200 OK"));
  EXPECT_FALSE(server_->Shutdown());
  EXPECT_FALSE(serving.Result());
  EXPECT_TRUE(idle.ClosedByServer());
  // That text is the record written by ShutdownFailed, so its absence shows that closing the idle
  // connection raised no error.
  EXPECT_THAT(log.Text(), Not(HasSubstr("HTTP server Shutdown")));
}

TEST(JsonRpcServerSetupDeathTest, AMissingMetadataFileEndsTheProcess) {
  testing::TempDir dir;
  auto server = NewTestServer(dir);
  server->Options.DwixAuthJsonPathUserOption = dir.File("absent.json");
  // The statement runs in a child process, so the exit does not end the test run. Logging goes to
  // stderr there because the pattern is matched against the child's stderr; it also requires the
  // missing file's name after the message.
  EXPECT_EXIT(
      {
        LogToStderr();
        std::ignore = server->SetupDWIX(base::Context::Background(), TestConfiguration());
      },
      ::testing::ExitedWithCode(1), "Failed to load DWIX metadata.*absent.json");
}

}  // namespace
}  // namespace peldor::jsonrpc
