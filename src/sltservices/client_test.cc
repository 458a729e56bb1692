// The session-keeping client against the stand-in management server: the lazy first session,
// one renewal after a 401, the statuses that do not renew, and many threads renewing at once.
#include "sltservices/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/crypto/base64.h"
#include "base/reflect/type_of.h"
#include "plogger/log_capture.h"
#include "sltservices/errors.h"
#include "sltservices/logger.h"
#include "sltservices/test_support.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"

namespace peldor::sltservices {

struct EchoResult {
  std::string Value;
};
PELDOR_RECORD(EchoResult, "sltservices", PELDOR_FIELD(Value, R"(json:"value")"))

struct EchoArgs {
  std::string Name;
};
PELDOR_RECORD(EchoArgs, "sltservices", PELDOR_FIELD(Name, R"(json:"name")"))

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::SoapReply;
using testing::SoapRequest;

constexpr std::string_view kPath = "/rest/x";
constexpr std::string_view kSessionPath = "/rest/com/tuvora/kivra/session";

using peldor::testing::kCtx;

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() { server_.Rest().SetAccount("alice", "pw"); }

  // A basic client whose telemetry is registered under a name of this test alone.
  std::shared_ptr<Client> BasicClient(std::string password = "pw") {
    // Every call picks a new name, so Gauge reads the counters of the client made last.
    name_ = UniqueTelemetryName("slt");
    // The password is captured by value because the client keeps this function and calls it at
    // each login, long after the parameter is gone.
    return NewBasicAuthClient(name_, "127.0.0.1", server_.Port(), [password](const base::Context&) {
      return Credentials{"alice", password};
    });
  }
  std::string Gauge(std::string_view metric) const {
    return MetricText(name_ + ".sltservices." + std::string(metric));
  }
  // Without a result an unset Value is passed, which tells the client to leave the answer's body
  // undecoded.
  base::Error Call(Client& client, EchoResult* result = nullptr) {
    EchoArgs args{"n"};
    return client.Do(kCtx, "POST", kPath, "", base::reflect::Value::Of(args),
                     result ? base::reflect::Value::Of(*result) : base::reflect::Value());
  }
  // Counts every request on the session path, deletes included. It equals the number of logins
  // only where no renewal loses a race, so the concurrent test counts for itself.
  std::size_t Logins() { return server_.Rest().Requests(kSessionPath).size(); }

  testing::MgmtServer server_;
  std::string name_;
};

TEST_F(ClientTest, FirstCallOpensSessionThenCallsWithIt) {
  auto client = BasicClient();
  EchoResult result;
  ASSERT_FALSE(Call(*client, &result));
  EXPECT_EQ(result.Value, kPath);

  std::vector<SoapRequest> requests = server_.Rest().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, kSessionPath);
  // The login proves itself with the user and password alone; there is no session yet to name in a
  // header.
  EXPECT_EQ(requests[0].header.Get("Authorization"),
            "Basic " + base::crypto::Base64Encode(base::crypto::StdEncoding, "alice:pw"));
  EXPECT_FALSE(requests[0].header.Has("tuvora-api-session-id"));
  EXPECT_EQ(requests[1].path, kPath);
  EXPECT_EQ(requests[1].body, R"({"name":"n"})");
  EXPECT_EQ(requests[1].header.Get("tuvora-api-session-id"), client->SessionID());
  // The server knows exactly one session and it is the one the client holds, so none was opened
  // and left behind.
  EXPECT_EQ(server_.Rest().Sessions(), std::set<std::string>{client->SessionID()});
  for (const SoapRequest& r : requests) {
    EXPECT_EQ(r.header.Get("User-Agent"), "peldor-http-client");
    EXPECT_EQ(r.header.Get("Accept"), "application/json");
    EXPECT_EQ(r.header.Get("Content-Type"), "application/json");
  }
  EXPECT_EQ(Gauge("renew-session-successful"), "1");
  EXPECT_EQ(Gauge("renew-session-failed"), "0");

  ASSERT_FALSE(Call(*client));
  EXPECT_EQ(Logins(), 1u) << "the session is kept";
}

TEST_F(ClientTest, ForgottenSessionIsRenewedOnceAndTheCallRepeated) {
  auto client = BasicClient();
  ASSERT_FALSE(Call(*client));
  const std::string first = client->SessionID();
  // The server forgets the session but the client still holds its id, as after a restart or an
  // expiry. The next call must find this out from the 401.
  server_.Rest().DropSessions();

  EchoResult result;
  ASSERT_FALSE(Call(*client, &result));
  EXPECT_EQ(result.Value, kPath);
  std::vector<SoapRequest> calls = server_.Rest().Requests(kPath);
  // Three calls reach the path: the one that succeeded before the drop, the one refused with the
  // old id and its repeat with the new id.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].header.Get("tuvora-api-session-id"), first);
  EXPECT_EQ(calls[2].header.Get("tuvora-api-session-id"), client->SessionID());
  EXPECT_NE(client->SessionID(), first);
  EXPECT_EQ(Logins(), 2u);
  EXPECT_EQ(Gauge("renew-session-successful"), "2");
}

TEST_F(ClientTest, SecondUnauthorizedIsReturnedWithoutThirdAttempt) {
  auto client = BasicClient();
  ASSERT_FALSE(Call(*client));
  // The injected answer stays in force, so the repeat is refused as well. The login path is
  // untouched, hence the renewal between the two attempts succeeds and two logins are seen.
  server_.Rest().Inject(std::string(kPath), {401, {}, "{}"});

  base::Error err = Call(*client);
  EXPECT_EQ(err.Text(),
            "HTTP request failed; url: https://127.0.0.1:" + std::to_string(server_.Port()) +
                "/rest/x, code: 401, message: '401 Unauthorized'");
  const ErrHTTPFailure* failure = err.As<ErrHTTPFailure>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->Code, 401);
  // One call before the injection and two after it; a third attempt would make this four.
  EXPECT_EQ(server_.Rest().Requests(kPath).size(), 3u);
  EXPECT_EQ(Logins(), 2u);
}

TEST_F(ClientTest, OtherFailedStatusesDoNotRenew) {
  auto client = BasicClient();
  ASSERT_FALSE(Call(*client));
  const std::string session = client->SessionID();
  for (int status : {403, 500}) {
    server_.Rest().Inject(std::string(kPath), {status, {}, "{}"});
    base::Error err = Call(*client);
    EXPECT_TRUE(IsHTTPStatus(err, status)) << err.Text();
    // A 403 or 500 says nothing about the session, so the id must survive it. Renewing here would
    // cost a login for every such answer.
    EXPECT_EQ(client->SessionID(), session);
  }
  EXPECT_EQ(Logins(), 1u);
}

TEST_F(ClientTest, TransportFailureIsReturnedWithoutRenewal) {
  auto client = BasicClient();
  // The session is opened before the context is cancelled. Otherwise the cancelled call would fail
  // in the login and never reach the first attempt that this test is about.
  ASSERT_FALSE(Call(*client));
  auto [cancelled, cancel] = base::WithCancel(kCtx);
  cancel();
  EchoArgs args;
  base::Error err = client->Do(cancelled, "POST", kPath, "", base::reflect::Value::Of(args), {});
  EXPECT_TRUE(err);
  // The error holds no HTTP status, so it cannot be taken for a 401 and no second login follows.
  EXPECT_FALSE(err.As<ErrHTTPFailure>());
  EXPECT_EQ(Logins(), 1u);
}

TEST_F(ClientTest, RefusedLoginIsCountedAndTriedAgainNextCall) {
  auto client = BasicClient("wrong");
  base::Error err = Call(*client);
  EXPECT_EQ(err.Text(), "Authentication failed; alice");
  ASSERT_NE(err.As<ErrUnauthenticated>(), nullptr);
  EXPECT_EQ(err.As<ErrUnauthenticated>()->identity, "alice");
  // The login comes first and fails, so the call itself is never sent.
  EXPECT_TRUE(server_.Rest().Requests(kPath).empty());
  EXPECT_EQ(client->SessionID(), "");
  EXPECT_EQ(Gauge("renew-session-failed"), "1");
  // No id was stored, so this call goes straight to the login again. A refusal is not remembered,
  // and the second attempt is visible as the second login.
  EXPECT_TRUE(Call(*client));
  EXPECT_EQ(Logins(), 2u);
}

TEST_F(ClientTest, RoundTripWithoutSessionSendsNoHeaderAndDoesNotRenew) {
  auto client = BasicClient();
  // An empty id means no session header. The server answers 401 and the single recorded request
  // shows that this level neither logs in nor repeats; that belongs to Do.
  base::Error err = client->doRoundTrip(kCtx, "GET", kPath, "a=b", "", {}, {});
  EXPECT_TRUE(IsHTTPStatus(err, 401)) << err.Text();
  std::vector<SoapRequest> requests = server_.Rest().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].query, "a=b");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_FALSE(requests[0].header.Has("tuvora-api-session-id"));
  EXPECT_EQ(requests[0].header.Get("Content-Type"), "application/json");
}

TEST_F(ClientTest, AnswerBodyIsReadOnlyForAResult) {
  auto client = BasicClient();
  // Opens the session first, so that the injected answers below meet a single attempt.
  ASSERT_FALSE(Call(*client));
  server_.Rest().Inject(std::string(kPath), {200, {}, ""});
  EXPECT_FALSE(Call(*client)) << "no result: the body is not decoded";

  // The JSON breaks off inside the string, so decoding must fail while the body holds text that
  // must not be logged. Its length is 24, and the log is expected to say "24 bytes" in place of
  // the content.
  const std::string secret = R"({"value": "kivra-secret-)";
  server_.Rest().Inject(std::string(kPath), {200, {}, secret});
  plogger::LogCapture log(Loggers());
  EchoResult result;
  EXPECT_TRUE(Call(*client, &result));
  // The same empty body that passed above without a result is an error once the caller asks for
  // one.
  server_.Rest().Inject(std::string(kPath), {200, {}, ""});
  EXPECT_TRUE(Call(*client, &result)) << "an empty body does not decode";
  EXPECT_THAT(log.Text(), HasSubstr("Failed to unmarshal body of response from service"));
  EXPECT_THAT(log.Text(), HasSubstr(std::to_string(secret.size()) + " bytes"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("kivra-secret")));
}

// Eight threads meet a 401 on the same session at once; each opens a session, one of them is
// stored, the others are deleted, and every thread repeats its call with the stored one.
TEST_F(ClientTest, ConcurrentRenewalsKeepOneSession) {
  constexpr int kThreads = 8;
  auto client = BasicClient();
  ASSERT_FALSE(Call(*client));
  const std::string old = client->SessionID();

  std::mutex mu;
  std::condition_variable cv;
  int refused = 0;
  server_.Rest().Respond(std::string(kPath), [&](const SoapRequest& req) -> SoapReply {
    // Only calls with the old id are held. Repeats carry another id and pass by, or they would be
    // refused again.
    if (req.header.Get("tuvora-api-session-id") == old) {
      std::unique_lock lock(mu);
      ++refused;
      // Each arrival wakes the others, but only the eighth makes the condition true. The count
      // never falls, so a thread that wakes late still gets through.
      cv.notify_all();
      // Hold every refusal until all threads have been refused on the old session.
      cv.wait(lock, [&] { return refused >= kThreads; });
      return {401, {}, "{}"};
    }
    if (!server_.Rest().ValidSession(req)) return {401, {}, "{}"};
    // The answer repeats the session id it was called with, which lets each thread's result show
    // the session that served it.
    return {200, {}, R"({"value":")" + req.header.Get("tuvora-api-session-id") + "\"}"};
  });
  // Removes the old session, so the set compared at the end can hold only sessions opened by the
  // threads.
  server_.Rest().DropSessions();

  std::vector<EchoResult> results(kThreads);
  std::vector<base::Error> errors(kThreads);
  {
    // The threads join when this block ends, before the results are read. Each writes to its own
    // element of the two vectors, so they need no lock.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] { errors[i] = Call(*client, &results[i]); });
    }
  }
  const std::string stored = client->SessionID();
  EXPECT_NE(stored, old);
  EXPECT_EQ(server_.Rest().Sessions(), std::set<std::string>{stored});
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_FALSE(errors[i]) << errors[i].Text();
    EXPECT_EQ(results[i].Value, stored);
  }
  std::size_t deletes = 0;
  for (const SoapRequest& r : server_.Rest().Requests(kSessionPath)) {
    if (r.query == "~action=delete") {
      ++deletes;
      // A thread that lost the race may delete only the session it opened itself. Deleting the
      // stored one would break the calls of all the others.
      EXPECT_NE(r.header.Get("tuvora-api-session-id"), stored);
    }
  }
  // Eight sessions are opened for the old id and one is stored, which leaves seven to delete.
  EXPECT_EQ(deletes, kThreads - 1u);
  // Nine in all: the login of the first call and eight renewals. The seven whose sessions were
  // deleted count as successful too.
  EXPECT_EQ(Gauge("renew-session-successful"), std::to_string(kThreads + 1));
}

}  // namespace
}  // namespace peldor::sltservices
