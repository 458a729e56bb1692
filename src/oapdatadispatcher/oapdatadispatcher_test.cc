/*
 * Runs a started dispatcher against a testing::WsServer, with a scripted token source and a fake
 * clock, and judges it by what reaches the server, by metrics and by log text. RunningDispatcher
 * prepares the configuration; a test adjusts it, calls Start, posts payloads and waits with
 * Eventually, because the senders and workers run in tasks of their own. Metrics are mostly read
 * once beforehand and compared as differences, so counts left by an earlier test do not matter.
 * Time moves only through the fake clock's Advance, so a reconnection seen without one did not
 * wait out a retry interval.
 */
#include "oapdatadispatcher/oapdatadispatcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/panic.h"
#include "base/sync/context.h"
#include "oapdatadispatcher/logger.h"
#include "plogger/log_capture.h"
#include "testing/connect_proxy.h"
#include "testing/eventually.h"
#include "testing/metric_values.h"
#include "testing/tls_ca.h"
#include "testing/ws_server.h"

namespace peldor::oapdatadispatcher {
namespace {

using testing::Eventually;

// Stands in for the agent helper. The token task and the workers call it from their own tasks, so
// the counter is atomic; the function itself has no lock and has to be replaced before Start.
class ScriptedTokens final : public inventory::agenthelper::AgentHelper {
 public:
  // Answers the n-th call (from 1); by default "token-<n>".
  std::function<base::Result<std::string>(int n)> answer = [](int n) {
    // A different token per call lets a test tell from an Authorization header which call supplied
    // it.
    return base::Result<std::string>{"token-" + std::to_string(n), {}};
  };

  // The increment comes first, so the first call passes 1, and two calls at the same moment still
  // get different numbers.
  base::Result<std::string> GetKXQToken(const base::Context&) override { return answer(++calls); }

  // Counts calls, including those answered with an error.
  std::atomic<int> calls = 0;
};

// The value of a dispatcher metric by its registry name without the prefix
// ("HOST_worker_0:write_failed_count").
double Metric(const std::string& name) { return testing::MetricValue("oapdatadispatcher:" + name); }

// The search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Builds a payload whose type selects the queue. The three gateway, server and SDDC ids stay empty
// because the dispatcher sets them; without data, the payload holds an empty base::json::Value,
// the first alternative of PayloadData.
std::shared_ptr<DataPayload> PayloadOf(std::string type, PayloadData data = {}) {
  auto p = std::make_shared<DataPayload>();
  p->Provider = pcommon::ResourceID{"", pcommon::RsrcType(std::move(type)), "moid", "p-1"};
  p->Data = std::move(data);
  return p;
}

// Holds one dispatcher together with everything it uses. The constructor only fills the
// configuration, so a test can still change it before calling Start. The log capture is declared
// first and therefore outlives the other members, including the dispatcher whose last lines it
// records.
struct RunningDispatcher {
  explicit RunningDispatcher(testing::WsServerOptions options = {}) : server(std::move(options)) {
    std::tie(ctx, cancel) = base::WithCancel(base::Context::Background());
    std::tie(workerCtx, cancelWorkers) = base::WithCancel(base::Context::Background());
    config.Ctx = ctx;
    config.WorkerCtx = workerCtx;
    config.AgentHelper = tokens;
    config.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
    config.GatewayID = "gw-conf";
    config.SddcID = "sddc-conf";
    config.SltGUID = "slt-conf";
    // With a single worker per type, the metrics of HOST_worker_0 cover the whole type, and its
    // messages share one connection at a time, which makes their order testable.
    config.HostWSSWorkerCount = config.ObservabilityWSSWorkerCount = config.NaxtWSSWorkerCount =
        config.GwSpanWSSWorkerCount = 1;
    // These seconds pass on the fake clock: a worker that waits between attempts stays put until
    // the test advances it.
    config.WSSConnRetryInterval = 30;
    config.OrlakWebSocketBaseURL = server.Url("");
    config.Clock = &clock;
  }
  // Both contexts end first, then the reset joins the dispatcher's tasks while the server, clock
  // and token source still exist. After a Start that threw, the pointer is null and the reset does
  // nothing.
  ~RunningDispatcher() {
    cancel();
    cancelWorkers();
    handles.dispatcher.reset();
  }

  void Start() { handles = oapdatadispatcher::Start(config); }
  bool Post(std::shared_ptr<DataPayload> p) { return handles.dispatcher->PostData(std::move(p)); }

  // The indexes of the handshakes made to `path`.
  std::vector<std::size_t> HandshakesTo(const std::string& path) const {
    // The results index the server's list of handshakes to any path, which is also how MessagesOn
    // and AuthorizationOf number connections. Handshakes answered with 401 are in that list as
    // well.
    std::vector<std::size_t> out;
    auto all = server.Handshakes();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].target == path) out.push_back(i);
    }
    return out;
  }
  // Returns an empty string when the header is absent; an index past the end throws from at().
  std::string AuthorizationOf(std::size_t handshake) const {
    const testing::WsHandshake seen = server.Handshakes().at(handshake);
    for (const auto& [name, value] : seen.headers) {
      if (name == "Authorization") return value;
    }
    return "";
  }

  plogger::LogCapture log{Loggers()};
  testing::WsServer server;
  base::FakeClock clock;
  std::shared_ptr<ScriptedTokens> tokens = std::make_shared<ScriptedTokens>();
  base::Context ctx, workerCtx;
  base::CancelFunc cancel, cancelWorkers;
  Config config;
  Handles handles;
};

const std::string kHostPath = "/ws/peldor/host-data";
const std::string kObsPath = "/ws/peldor/obs-data";
// GW_SPAN workers connect to this path too, so refusing it cuts off both types.
const std::string kNaxtPath = "/ws/peldor/naxt-data";

// Reads the address from the start-up log, so no connection has to succeed.
TEST(DispatcherTest, EachTypeWritesToItsAddressUnderTheBase) {
  struct Case {
    std::string base;
    std::string type;
    std::string want;
  };
  // User info, query and fragment are dropped from the base, and repeated slashes collapse:
  // "/a//b/" followed by the OBS path gives "/a/b/ws/peldor/obs-data".
  const Case cases[] = {
      {"wss://127.0.0.1:9", "HOST", "wss://127.0.0.1:9/ws/peldor/host-data"},
      {"ws://u:p@127.0.0.1:9/a//b/#f", "OBS", "ws://127.0.0.1:9/a/b/ws/peldor/obs-data"},
      {"ws://127.0.0.1:9/base/?q=1", "NAXT", "ws://127.0.0.1:9/base/ws/peldor/naxt-data"},
      {"ws://127.0.0.1:9/base/?q=1", "GW_SPAN", "ws://127.0.0.1:9/base/ws/peldor/naxt-data"},
  };
  for (const Case& c : cases) {
    RunningDispatcher d;
    d.config.OrlakWebSocketBaseURL = c.base;
    d.Start();
    // The type is part of the searched text because each type logs its own address; the address
    // alone could match the line of another type, as NAXT and GW_SPAN share one.
    std::string line = R"("dataURL": ")" + c.want + R"(", "rsrcType": ")" + c.type + R"(")";
    EXPECT_NE(d.log.Text().find(line), std::string::npos) << c.base << "\n" << d.log.Text();
    EXPECT_EQ(d.log.Text().find("u:p@"), std::string::npos);
  }
}

TEST(DispatcherTest, PayloadsArriveStampedOneMessageEachOverAnAuthorizedConnection) {
  RunningDispatcher d;
  d.Start();
  statsprovider::Snapshot s;
  s.Resource = {{"", "VM", "moid", "vm<1>"}};
  s.Values = {{.Value = 7, .CID = statsprovider::CID("cpu.usage")}};
  // 1714566896 is 12:34:56 UTC on 2024-05-01; the offset of 7200 seconds makes it 14:34:56+02:00
  // in the message.
  auto host = PayloadOf(
      "HOST",
      HostData{.Host = {s}, .Timestamp = base::gofmt::InZone(base::FromUnix(1714566896), 7200)});
  // The ids set by a producer must be overwritten with the configured ones.
  host->GatewayID = "producer-gw";
  host->SltID = "producer-slt";
  // The spaces and the line break must be gone on arrival, leaving {"k":[1,2]}.
  auto raw = PayloadOf("HOST", base::json::RawMessage("{ \"k\" :  [1,\n 2] }"));
  const double succeeded = Metric("HOST_worker_0:write_succeeded_count");
  ASSERT_TRUE(d.Post(host));
  ASSERT_TRUE(d.Post(raw));

  // The handshake may not have happened yet, so the list is checked before its first element is
  // used.
  ASSERT_TRUE(Eventually([&] {
    auto conns = d.HandshakesTo(kHostPath);
    return !conns.empty() && d.server.MessagesOn(conns[0]).size() == 2;
  }));
  auto messages = d.server.MessagesOn(d.HandshakesTo(kHostPath)[0]);
  const std::string ids = R"({"gwId":"gw-conf","sltId":"slt-conf","sddcId":"sddc-conf",)";
  const std::string provider =
      R"("provider":{"key":"","type":"HOST","scheme":"moid","id_value":"p-1"},"appliance":null,)";
  // The comparison covers the whole message, which pins the key order and the line feed that ends
  // it.
  EXPECT_EQ(messages[0], ids + provider +
                             R"("data":{"host":[{"resource_ids":[{"key":"","type":"VM",)"
                             R"("scheme":"moid","id_value":"vm\u003c1\u003e"}],)"
                             R"("values":[{"value":7,"cid":"cpu.usage"}]}],)"
                             R"("timestamp":"2024-05-01T14:34:56+02:00"}})"
                             "\n");
  EXPECT_EQ(messages[1], ids + provider +
                             R"("data":{"k":[1,2]}})"
                             "\n");
  // The stand-in echoed both messages: read and ignored, the connection stays.
  EXPECT_TRUE(
      Eventually([&] { return Metric("HOST_worker_0:write_succeeded_count") == succeeded + 2; }));
  EXPECT_EQ(d.HandshakesTo(kHostPath).size(), 1u);
  // Covers the workers of the other types as well. Only the prefix is compared, since the number
  // depends on which task asked for a token first.
  for (std::size_t i = 0; i < d.server.Handshakes().size(); ++i) {
    EXPECT_EQ(d.AuthorizationOf(i).rfind("Bearer token-", 0), 0u) << d.AuthorizationOf(i);
  }
  EXPECT_EQ(d.log.Text().find("token-"), std::string::npos);
}

// A null payload is answered with true and counted, whereas a type without a queue is refused and
// logged.
TEST(DispatcherTest, PostDataAnswers) {
  RunningDispatcher d;
  d.Start();
  const double nils = Metric("data_post_arg_nil_count");
  EXPECT_TRUE(d.Post(nullptr));
  EXPECT_EQ(Metric("data_post_arg_nil_count"), nils + 1);

  auto noProvider = std::make_shared<DataPayload>();
  // A payload without a provider is refused like an unknown type and logged with an empty type.
  const std::pair<const char*, std::shared_ptr<DataPayload>> refused[] = {
      {"PELDOR", PayloadOf("PELDOR")}, {"DURV", PayloadOf("DURV")}, {"", noProvider}};
  for (const auto& [type, payload] : refused) {
    EXPECT_FALSE(d.Post(payload)) << type;
    EXPECT_NE(
        d.log.Text().find(R"(Unknown provider type received	{"Peldor": "MVP", "type": ")" +
                          std::string(type) + "\""),
        std::string::npos)
        << d.log.Text();
  }
}

// With the default capacity, 1001 payloads are accepted while no worker can take one: the first is
// held by the sender and 1000 wait in the queue. The next one is refused and counted as spilled.
TEST(DispatcherTest, AnUnreachableTypeFillsItsQueueWhileOthersFlow) {
  RunningDispatcher d;
  d.server.RefusePath(kObsPath);
  d.Start();
  const double spilled = Metric("OBS:data_spilled_out_count");
  // Without the wait that follows, this payload could still occupy a place in the queue, and the
  // last of the 1000 posts below would be refused.
  ASSERT_TRUE(d.Post(PayloadOf("OBS")));
  // The sender holds that one at the hand-off.
  ASSERT_TRUE(Eventually([&] { return Occurrences(d.log.Text(), "Data sent over socket") == 1; }));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(d.Post(PayloadOf("OBS"))) << i;
  EXPECT_FALSE(d.Post(PayloadOf("OBS")));
  EXPECT_EQ(Metric("OBS:data_spilled_out_count"), spilled + 1);

  // HOST has its own queue and sender, so the blocked OBS hand-off does not delay it.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.Post(PayloadOf("HOST")));
  EXPECT_TRUE(d.server.WaitMessages(3));
}

// Follows the token task along the fake clock: call 6 comes 60 seconds after the failed start, and
// call 7 comes 17400 seconds after that success. The workers' interval of 100000 seconds is longer
// than the 17460 that pass, so they make no further calls.
TEST(DispatcherTest, TheTokenIsRenewedAtStartThenAfterTheRetryOrRenewalInterval) {
  RunningDispatcher d;
  d.config.KXQTokenRenewalRetryInterval = 60;
  d.config.KXQTokenRenewalInterval = 17400;
  d.config.WSSConnRetryInterval = 100000;  // the workers stay out of the way
  d.tokens->answer = [](int n) -> base::Result<std::string> {
    // Five failures cover the first call of the token task and of each of the four workers, in
    // whatever order they come.
    if (n <= 5) return {"", base::Error::New("token service unavailable")};
    return {"token-" + std::to_string(n), {}};
  };
  const double errors = Metric("kxq_token_renewal_err_count");
  const double renewals = Metric("kxq_token_renewal_count");
  d.Start();
  // The token task and the four workers have each asked once and wait on the clock.
  d.clock.BlockUntilPending(5);
  ASSERT_EQ(d.tokens->calls, 5);
  EXPECT_EQ(Metric("kxq_token_renewal_err_count"), errors + 5);

  // One second short of the retry interval, nothing may be asked yet.
  d.clock.Advance(std::chrono::seconds(59));
  EXPECT_EQ(d.tokens->calls, 5);
  d.clock.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(Eventually([&] { return Metric("kxq_token_renewal_count") == renewals + 1; }));
  // The counter can rise before the task has begun its next wait. Advancing too early would make
  // that wait start late and end after the expected 17400 seconds.
  d.clock.BlockUntilPending(5);
  d.clock.Advance(std::chrono::seconds(17399));
  EXPECT_EQ(d.tokens->calls, 6);
  d.clock.Advance(std::chrono::seconds(1));
  EXPECT_TRUE(Eventually([&] { return d.tokens->calls == 7; }));
  EXPECT_EQ(d.log.Text().find("token-6"), std::string::npos);
}

// The host worker's first handshake carries a stale token and gets a 401; it fetches a new token
// and tries again at once. The clock is never advanced, so the message arriving shows that no
// retry wait lay in between.
TEST(DispatcherTest, A401IsAnsweredByOneRenewalInTheSameCycle) {
  testing::WsServerOptions options;
  options.required_authorization = "Bearer fresh";
  RunningDispatcher d(options);
  // "stale" until the host endpoint has seen it, "fresh" afterwards.
  d.tokens->answer = [&d](int) -> base::Result<std::string> {
    return {d.HandshakesTo(kHostPath).empty() ? "stale" : "fresh", {}};
  };
  const double failed = Metric("HOST_worker_0:conn_establish_failed_count");
  d.Start();
  ASSERT_TRUE(d.Post(PayloadOf("HOST")));
  ASSERT_TRUE(d.server.WaitMessages(1));
  auto conns = d.HandshakesTo(kHostPath);
  ASSERT_EQ(conns.size(), 2u);
  EXPECT_EQ(d.AuthorizationOf(conns[0]), "Bearer stale");
  EXPECT_EQ(d.AuthorizationOf(conns[1]), "Bearer fresh");
  // The 401 followed by a successful second attempt does not count as a failed cycle.
  EXPECT_EQ(Metric("HOST_worker_0:conn_establish_failed_count"), failed);
}

// When the renewed token is refused too, the worker gives up for this cycle, which makes two
// handshakes but one counted failure. The next cycle starts with the cached token instead of
// asking for another.
TEST(DispatcherTest, A401ToTheRenewedTokenWaitsForTheNextCycleWithTheCachedToken) {
  testing::WsServerOptions options;
  options.required_authorization = "Bearer never-issued";
  RunningDispatcher d(options);
  // Refused rather than unauthorized, the other workers never renew the token: the token cached
  // at the pause stays the cached one until the host worker's next cycle reads it.
  d.server.RefusePath(kObsPath);
  d.server.RefusePath(kNaxtPath);
  const double failed = Metric("HOST_worker_0:conn_establish_failed_count");
  d.Start();
  ASSERT_TRUE(Eventually(
      [&] { return Metric("HOST_worker_0:conn_establish_failed_count") == failed + 1; }));
  // The token task and the four workers wait on the clock.
  d.clock.BlockUntilPending(5);
  // One handshake with the token at hand and one with the renewed token.
  ASSERT_EQ(d.HandshakesTo(kHostPath).size(), 2u);
  // Tokens are numbered by call, so the call count also names the token issued last, which is the
  // cached one.
  const int issued = d.tokens->calls;
  // Equals the configured retry interval. The host worker has to be waiting already, hence the
  // BlockUntilPending above; a wait begun after this step would not end.
  d.clock.Advance(std::chrono::seconds(30));
  // The third handshake is refused as well and may already have been followed by another, so more
  // than three is accepted.
  ASSERT_TRUE(Eventually([&] { return d.HandshakesTo(kHostPath).size() >= 3; }));
  EXPECT_EQ(d.AuthorizationOf(d.HandshakesTo(kHostPath)[2]),
            "Bearer token-" + std::to_string(issued));
}

// A close from the platform makes the worker connect again without a retry wait, as the clock
// stands still here, and the next payload goes out on the new connection.
TEST(DispatcherTest, APayloadAfterThePlatformClosedGoesFirstOnTheNextConnection) {
  RunningDispatcher d;
  d.Start();
  const double failed = Metric("HOST_worker_0:write_failed_count");
  auto first = PayloadOf("HOST", base::json::RawMessage(R"({"n":1})"));
  ASSERT_TRUE(d.Post(first));
  ASSERT_TRUE(d.server.WaitMessages(1));
  d.server.SendClose(1001);
  // Posting only after the second handshake ensures that the payload is not written to the
  // connection being closed.
  ASSERT_TRUE(Eventually([&] { return d.HandshakesTo(kHostPath).size() == 2; }));
  ASSERT_TRUE(d.Post(PayloadOf("HOST", base::json::RawMessage(R"({"n":2})"))));
  auto conns = d.HandshakesTo(kHostPath);
  ASSERT_TRUE(Eventually([&] { return !d.server.MessagesOn(conns[1]).empty(); }));
  EXPECT_NE(d.server.MessagesOn(conns[1])[0].find(R"("data":{"n":2})"), std::string::npos);
  // An unchanged count shows that neither payload was lost in a failed write.
  EXPECT_EQ(Metric("HOST_worker_0:write_failed_count"), failed);
}

TEST(DispatcherTest, APlatformThatVanishedBeforeTheCloseIsWarnedOfAtTheClose) {
  // The dispatcher has to trust the certificate this authority issues, so SSL_CERT_FILE points to
  // it. The inner block ends the dispatcher before the variable is removed.
  testing::TestCa ca;
  ::setenv("SSL_CERT_FILE", ca.CertPath().c_str(), 1);
  {
    RunningDispatcher d(testing::ServingTls(ca.Issue()));
    d.Start();
    ASSERT_TRUE(d.Post(PayloadOf("HOST")));
    // A delivered message proves that the connection was up before the server vanishes.
    ASSERT_TRUE(d.server.WaitMessages(1));
    d.server.Vanish();
    // The worker's writer finds the connection gone: neither its close message nor the TLS
    // close alert reaches the platform.
    const std::string closing =
        "Error occurred while closing the connection\t{\"Peldor\": \"MVP\", \"error\": \"tls "
        "close alert not sent, connection closed anyway: ";
    // The start and the end of the line are matched separately because the error text between them
    // is not fixed. Both must be on one line, so that the warning belongs to this worker.
    const auto warned = [&] {
      std::istringstream lines(d.log.Text());
      for (std::string line; std::getline(lines, line);) {
        if (line.find(closing) != std::string::npos &&
            line.ends_with(R"(", "workerID": "HOST-worker-0"})")) {
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(Eventually(warned)) << d.log.Text();
    EXPECT_NE(d.log.Text().find("Error occurred while writing the close message"),
              std::string::npos);
  }
  ::unsetenv("SSL_CERT_FILE");
}

// Cut-off JSON fails while the message is being written. That payload is dropped, not retried, and
// the worker moves to a new connection, where the next payload arrives as usual.
TEST(DispatcherTest, RawDataThatIsNotJsonIsDroppedAndTheConnectionRenewed) {
  RunningDispatcher d;
  d.Start();
  const double failed = Metric("HOST_worker_0:write_failed_count");
  ASSERT_TRUE(d.Post(PayloadOf("HOST", base::json::RawMessage("{\"open\": "))));
  ASSERT_TRUE(Eventually([&] { return Metric("HOST_worker_0:write_failed_count") == failed + 1; }));
  ASSERT_TRUE(Eventually([&] { return d.HandshakesTo(kHostPath).size() == 2; }));
  ASSERT_TRUE(d.Post(PayloadOf("HOST", base::json::RawMessage("[]"))));
  ASSERT_TRUE(d.server.WaitMessages(1));
  // Exactly one message on the second connection: the failed payload was not sent again.
  EXPECT_EQ(d.server.MessagesOn(d.HandshakesTo(kHostPath)[1]).size(), 1u);
  EXPECT_NE(d.log.Text().find("Failed to send the data payload"), std::string::npos);
}

// Leaving the option unset must offer compression, so the first round does not touch the setting.
TEST(DispatcherTest, TheDialerOffersCompressionUnlessItIsSwitchedOff) {
  for (bool off : {false, true}) {
    RunningDispatcher d;
    if (off) d.config.WSSDisableCompression = true;
    d.Start();
    ASSERT_TRUE(Eventually([&] { return !d.HandshakesTo(kHostPath).empty(); }));
    EXPECT_EQ(
        d.server.Handshakes()[d.HandshakesTo(kHostPath)[0]].offered_extensions,
        off ? "" : "permessage-deflate; server_no_context_takeover; client_no_context_takeover");
  }
}

// Both environment variables name a second proxy, which must see no tunnel once the configuration
// names one. The proxies are declared outside the inner block and so outlive the dispatcher that
// uses them.
TEST(DispatcherTest, TheConfiguredProxyWinsOverTheEnvironmentsAndStaysOutOfTheLog) {
  testing::ConnectProxy configured("proxy-user", "proxy-secret-pw");
  testing::ConnectProxy environment;
  ::setenv("HTTPS_PROXY", environment.Url().c_str(), 1);
  ::setenv("HTTP_PROXY", environment.Url().c_str(), 1);
  {
    RunningDispatcher d;
    d.config.ProxyURL = configured.UrlWithAuth();
    d.Start();
    ASSERT_TRUE(d.Post(PayloadOf("HOST")));
    EXPECT_TRUE(d.server.WaitMessages(1));
    EXPECT_FALSE(configured.Tunnels().empty());
    // Shows that the user name and password in the configured URL reached the proxy and were
    // accepted.
    EXPECT_EQ(configured.AuthFailures(), 0);
    EXPECT_TRUE(environment.Tunnels().empty());
    EXPECT_NE(d.log.Text().find("Proxy configuration is provided in the config"),
              std::string::npos);
    EXPECT_EQ(d.log.Text().find("proxy-secret-pw"), std::string::npos);
  }
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("HTTP_PROXY");
}

// Ending Ctx must deliver what is queued before Join.Shutdown closes, and must leave the
// connections open until WorkerCtx ends.
TEST(DispatcherTest, AtShutdownTheQueueDrainsToTheWorkersBeforeJoin) {
  RunningDispatcher d;
  d.server.Hold();
  d.Start();
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(
        d.Post(PayloadOf("HOST", base::json::RawMessage("{\"i\":" + std::to_string(i) + "}"))));
  }
  // Once the sender holds the first of the 11 payloads, 10 remain in the queue, which is the
  // length expected in the shutdown line below.
  ASSERT_TRUE(Eventually([&] { return Occurrences(d.log.Text(), "Data sent over socket") == 1; }));
  const double spilled = Metric("HOST:data_spilled_out_count");
  const double succeeded = Metric("HOST_worker_0:write_succeeded_count");
  // Cancelled while the server still holds the workers back, so that the drain begins with a
  // filled queue.
  d.cancel();
  d.server.Release();
  ASSERT_TRUE(d.handles.join.Shutdown.Wait());
  EXPECT_FALSE(d.Post(PayloadOf("HOST")));
  // A refusal because of the shutdown is not counted as a spill.
  EXPECT_EQ(Metric("HOST:data_spilled_out_count"), spilled);
  EXPECT_NE(d.log.Text().find(
                R"x("Status": "shutting-down", "dataChannel.len()": 10, "rsrcType": "HOST")x"),
            std::string::npos)
      << d.log.Text();
  ASSERT_TRUE(d.server.WaitMessages(11));
  // The server can hold the last message before its write has returned to the writer: stopping
  // the writer then would end that write by closing the connection, with no close frame.
  ASSERT_TRUE(Eventually(
      [&] { return Metric("HOST_worker_0:write_succeeded_count") == succeeded + 11; }));
  // One queue and one worker keep the order, so message i carries the number i.
  auto messages = d.server.Messages();
  for (int i = 0; i < 11; ++i) {
    EXPECT_NE(messages[static_cast<std::size_t>(i)].find("{\"i\":" + std::to_string(i) + "}"),
              std::string::npos);
  }
  EXPECT_TRUE(d.server.CloseCodes().empty());
  // Every type's worker is connected, so each closes a connection.
  ASSERT_TRUE(Eventually(
      [&] { return Occurrences(d.log.Text(), "Successfully created wss connection") == 4; }));
  // Ends the workers, each of which closes its connection with code 1000, the normal closure.
  d.cancelWorkers();
  ASSERT_TRUE(d.server.WaitCloseCodes(4)) << d.log.Text();
  for (int code : d.server.CloseCodes()) EXPECT_EQ(code, 1000);
}

// The failed attempt leaves the host worker waiting on a clock that is not advanced, so the
// cancellation itself has to end the wait.
TEST(DispatcherTest, AWorkerStoppedBetweenAttemptsMakesNoReaderOrWriter) {
  RunningDispatcher d;
  d.server.RefusePath(kHostPath);
  const double failed = Metric("HOST_worker_0:conn_establish_failed_count");
  d.Start();
  ASSERT_TRUE(Eventually(
      [&] { return Metric("HOST_worker_0:conn_establish_failed_count") == failed + 1; }));
  d.cancel();
  d.cancelWorkers();
  // Joins the tasks, so the log is complete afterwards and can be checked without polling.
  d.handles.dispatcher.reset();
  EXPECT_NE(
      d.log.Text().find(
          R"(Stop signal is received, hence skipping the reader and writer creation	{"Peldor": "MVP", "workerID": "HOST-worker-0"})"),
      std::string::npos)
      << d.log.Text();
}

TEST(DispatcherTest, StartRefusesWhatCannotWork) {
  // Returns the text of the panic, or "started" when Start accepted the configuration. A new
  // RunningDispatcher per call keeps one change from affecting the next.
  auto refuses = [](std::function<void(Config&)> change) {
    RunningDispatcher d;
    change(d.config);
    try {
      d.Start();
    } catch (const base::Panic& p) {
      return std::string(p.Text());
    }
    return std::string("started");
  };
  // Zero is refused for workers, while a queue has to be below zero to be refused.
  EXPECT_EQ(refuses([](Config& c) { c.HostWSSWorkerCount = 0; }),
            "Invalid OAP data dispatcher configuration");
  EXPECT_EQ(refuses([](Config& c) { c.NaxtDataChannelSize = -1; }),
            "Invalid OAP data dispatcher configuration");
  EXPECT_EQ(refuses([](Config& c) { c.AgentHelper = nullptr; }),
            util::recoverable::NilArgumentsError().Text());
  // An empty base address is treated like a missing pointer and gives the same text.
  EXPECT_EQ(refuses([](Config& c) { c.OrlakWebSocketBaseURL.clear(); }),
            util::recoverable::NilArgumentsError().Text());
}

}  // namespace
}  // namespace peldor::oapdatadispatcher
