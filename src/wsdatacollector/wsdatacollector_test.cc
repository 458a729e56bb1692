// The agent environment's observability collector against the websocket stand-in in raw mode,
// which checks the login line and then writes the agent's records, on a fake clock.
#include "wsdatacollector/wsdatacollector.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/errors/panic.h"
#include "base/json/raw_message.h"
#include "plogger/log_capture.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"
#include "testing/ws_server.h"
#include "wsdatacollector/logger.h"

namespace peldor::wsdatacollector {
namespace {

using namespace std::chrono_literals;
using peldor::testing::Eventually;
using peldor::testing::LineOf;

// Accepts every payload and keeps it for the test to look at. The collector's reading task posts
// while the test thread polls, hence the mutex.
class RecordingDispatcher final : public oapdatadispatcher::Interface {
 public:
  bool PostData(std::shared_ptr<oapdatadispatcher::DataPayload> payload) override {
    std::lock_guard lock(mu_);
    posted_.push_back(std::move(payload));
    return true;
  }
  // Returns a copy of the list, so the caller can walk it without the lock while more payloads
  // arrive.
  std::vector<std::shared_ptr<oapdatadispatcher::DataPayload>> Posted() const {
    std::lock_guard lock(mu_);
    return posted_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<oapdatadispatcher::DataPayload>> posted_;
};

// Frames a payload as the agent does. The length is a separate argument so that a test can
// announce more bytes than it sends.
std::string Record(std::string_view payload, std::size_t length) {
  std::string out;
  // Highest byte first, with the cast keeping the low eight bits of each shift: 2097153 is
  // 0x00200001 and becomes 00 20 00 01.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
  out += payload;
  return out;
}
std::string Record(std::string_view payload) { return Record(payload, payload.size()); }

constexpr const char* kProvider = R"({"key":"","type":"OBS","scheme":"name","id_value":"o-1"})";

std::string AgentData(const std::string& data) {
  return std::string(R"({"provider":)") + kProvider + R"(,"data":)" + data + "}";
}

// std::get throws when the payload holds another alternative, so a wrong type fails the test.
std::string DataOf(const oapdatadispatcher::DataPayload& payload) {
  return std::get<base::json::RawMessage>(payload.Data).value;
}

// Holds what the collector needs from outside: context, clock, dispatcher, certificate authority
// and key file directory. Each test keeps its Handle as a local, so the collector's threads are
// joined before these members are destroyed.
class WsDataCollectorTest : public ::testing::Test {
 protected:
  WsDataCollectorTest() { std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background()); }
  ~WsDataCollectorTest() override { cancel_(); }

  Config ConfigFor(const peldor::testing::WsServer& server, const std::string& agentContext) {
    Config c;
    c.ObsEndpointUrl = server.Url("/agents/observability-agent/slt-1/");
    c.Username = "peldor-agent";
    c.AgentSessionID = "sess-9";
    // Keeps a proxy set in the environment from coming between the collector and the local server.
    c.Dialer.proxy_from_environment = false;
    c.Dialer.roots_pem = ca_.CertPem();
    c.OapDataDispatcher = dispatcher_;
    c.PeldorAgentContext = agentContext;
    c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
    // Only names the path; the file exists when a test has written it.
    c.PasswordFilePath = dir_.File("peldor.key");
    c.Clock = &clock_;
    return c;
  }
  // Each string is what the server writes on one connection, the first on the first connection and
  // so on.
  static peldor::testing::WsServerOptions Raw(std::vector<std::string> recordsOn = {}) {
    peldor::testing::WsServerOptions options;
    options.raw = true;
    options.raw_after_first_line_on = std::move(recordsOn);
    return options;
  }
  bool Logged(const std::string& text) const { return log_.Text().find(text) != std::string::npos; }
  std::size_t Posted() const { return dispatcher_->Posted().size(); }

  plogger::LogCapture log_{Loggers()};
  peldor::testing::TestCa ca_;
  peldor::testing::TempDir dir_;
  base::FakeClock clock_;
  std::shared_ptr<RecordingDispatcher> dispatcher_ = std::make_shared<RecordingDispatcher>();
  base::Context ctx_;
  base::CancelFunc cancel_;
};

// Sends two good records around three bad ones, over plain and TLS connections, and expects the
// bad ones to cost neither the connection nor the records after them.
TEST_F(WsDataCollectorTest, LogsInWithTheSessionIdAndPostsEachRecordWithItsProvider) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    // A fresh capture and dispatcher for each round, so the counts below do not add up over both.
    plogger::LogCapture capture(Loggers());
    dispatcher_ = std::make_shared<RecordingDispatcher>();
    peldor::testing::WsServerOptions options = Raw({
        Record(AgentData(R"({"a":[1,2]})")) + Record("not json \xff") +
            Record(R"({"data":{"lost":true}})") + Record("") + Record(AgentData(R"("second")")),
    });
    peldor::testing::IssuedCert cert = ca_.Issue();
    if (tls) {
      options.cert_path = cert.cert_path;
      options.key_path = cert.key_path;
    }
    peldor::testing::WsServer server(options);
    // Declared after the server and so destroyed before it, which joins the collector's tasks
    // while the server still stands.
    Handle handle = StartObsDataCollector(ctx_, ConfigFor(server, "saltrim"));

    // Records are handled in order on one task, so once the last one is posted the three bad ones
    // before it have been logged.
    ASSERT_TRUE(Eventually([&] { return Posted() == 2; }));
    EXPECT_EQ(server.Handshakes()[0].target, "/agents/observability-agent/slt-1/");
    EXPECT_EQ(server.RawReceivedOn(0),
              "{\"userName\":\"peldor-agent\",\"password\":\"sess-9\"}\r\n");
    auto posted = dispatcher_->Posted();
    ASSERT_TRUE(posted[0]->Provider);
    EXPECT_EQ(*posted[0]->Provider, (pcommon::ResourceID{"", "OBS", "name", "o-1"}));
    EXPECT_EQ(DataOf(*posted[0]), R"({"a":[1,2]})");
    EXPECT_FALSE(posted[0]->Appliance);
    EXPECT_EQ(DataOf(*posted[1]), R"("second")");

    const std::string log = capture.Text();
    // The two are the text that is not JSON and the empty record; the record without a provider
    // decodes and is skipped later.
    EXPECT_EQ(peldor::testing::LinesOf(log, "Failed to unmarshal payload received").size(), 2u);
    const std::string bytes = LineOf(log, "Byte Array where unmarshal failed");
    EXPECT_NE(bytes.find(R"("is_valid_utf8": false)"), std::string::npos) << bytes;
    // "not json " is nine bytes and \xff the tenth, which also makes the record invalid UTF-8.
    EXPECT_NE(bytes.find(R"("payload_size": 10)"), std::string::npos) << bytes;
    EXPECT_NE(log.find("Skipping a payload received without a provider"), std::string::npos);
    // One handshake shows that no bad record led to a new connection.
    EXPECT_EQ(server.Handshakes().size(), 1u);
    EXPECT_EQ(log.find("sess-9"), std::string::npos) << log;
  }
}

TEST_F(WsDataCollectorTest, TheGatewayPasswordIsTheKeyFileAsItStands) {
  dir_.Write("peldor.key", "k3y\n");
  peldor::testing::WsServer server(Raw());
  Handle handle = StartObsDataCollector(ctx_, ConfigFor(server, "gateway"));
  ASSERT_TRUE(server.WaitRaw(1));
  ASSERT_TRUE(Eventually([&] { return server.RawReceived().ends_with("\r\n"); }));
  // The file's final newline is sent as part of the password, escaped by JSON as a backslash and
  // an n.
  EXPECT_EQ(server.RawReceived(), "{\"userName\":\"peldor-agent\",\"password\":\"k3y\\n\"}\r\n");
  EXPECT_EQ(log_.Text().find("k3y"), std::string::npos) << log_.Text();
}

// In both cases the dial succeeds and the login record cannot be built, so the server sees a
// handshake and no bytes.
TEST_F(WsDataCollectorTest, AFailedLoginIsTriedAgainAfterTheWait) {
  struct Case {
    const char* name;
    const char* agentContext;
    const char* logged;
  };
  const Case cases[] = {
      {"no key file", "gateway", "Unable to open password file"},
      {"another agent context", "other", "invalid peldor agent context environment"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    plogger::LogCapture log(Loggers());
    peldor::testing::WsServer server(Raw());
    Handle handle = StartObsDataCollector(ctx_, ConfigFor(server, tc.agentContext));
    ASSERT_TRUE(server.WaitHandshakes(1));
    ASSERT_TRUE(Eventually([&] {
      return log.Text().find("Error sending Authorization payload to observability agent") !=
             std::string::npos;
    }));
    EXPECT_NE(log.Text().find(tc.logged), std::string::npos) << log.Text();
    // Waits until the collector's timer is registered; advancing the clock earlier would leave
    // that timer with its full 30 seconds to run.
    clock_.BlockUntilPending(1);
    // One second short of the default ReconnectWait: no new dial yet, and the next second brings
    // it.
    clock_.Advance(29s);
    EXPECT_EQ(server.Handshakes().size(), 1u);
    clock_.Advance(1s);
    ASSERT_TRUE(server.WaitHandshakes(2));
    EXPECT_TRUE(server.RawReceived().empty());
    if (std::string(tc.agentContext) == "gateway") {
      EXPECT_NE(LineOf(log.Text(), "Unable to open password file").find(R"("File": ")"),
                std::string::npos);
    }
  }
}

TEST_F(WsDataCollectorTest, ARecordOfTheMaximumIsPostedAndALongerOneRedialsAtOnce) {
  // A record of exactly the maximum: its data is a string of x's filling what is left.
  std::string max = AgentData("\"\"");
  // The record around an empty string is 79 bytes long, which leaves 2097152 - 79 = 2097073 for
  // the x's.
  const std::size_t fill = maxPayloadSizeInBytes - max.size();
  // The text ends in two quotes and a brace, so two from the end is the place between the quotes.
  max.insert(max.size() - 2, fill, 'x');
  // The first connection carries the largest record and then a header announcing one byte too
  // many; the second carries the record that shows the collector came back.
  peldor::testing::WsServer server(Raw({
      Record(max) + Record("never read", maxPayloadSizeInBytes + 1),
      Record(AgentData(R"({"on":"the next connection"})")),
  }));
  Handle handle = StartObsDataCollector(ctx_, ConfigFor(server, "saltrim"));
  // The fake clock is never advanced in this test, so the second post can only come from a redial
  // without a wait.
  ASSERT_TRUE(Eventually([&] { return Posted() == 2; }));
  auto posted = dispatcher_->Posted();
  EXPECT_EQ(DataOf(*posted[0]), "\"" + std::string(fill, 'x') + "\"");
  EXPECT_EQ(DataOf(*posted[1]), R"({"on":"the next connection"})");
  EXPECT_EQ(server.Handshakes().size(), 2u);
  const std::string dropped = LineOf(
      log_.Text(), "Dropping a payload received with size greater than configured to handled");
  EXPECT_NE(dropped.find(R"("payload_size": 2097153)"), std::string::npos) << dropped;
  EXPECT_NE(dropped.find(R"("max_payload_size_allowed_in_bytes": 2097152)"), std::string::npos)
      << dropped;
}

// Covers the two timers in turn: the handshake limit ends the held dial, and the reconnect wait
// then precedes the next one.
TEST_F(WsDataCollectorTest, AHandshakeThatNeverCompletesEndsAtTheLimit) {
  peldor::testing::WsServer server(Raw());
  server.Hold();
  Handle handle = StartObsDataCollector(ctx_, ConfigFor(server, "saltrim"));
  ASSERT_TRUE(server.WaitHandshakes(1));
  // The pending timer is the handshake limit's, as the dial has not returned.
  clock_.BlockUntilPending(1);
  clock_.Advance(60s);
  ASSERT_TRUE(Eventually([&] {
    return Logged("Error occurred while creating websocket connection with observability agent");
  }));
  EXPECT_NE(LineOf(log_.Text(), "Error occurred while creating websocket connection")
                .find("/agents/observability-agent/slt-1/"),
            std::string::npos);
  // The error is logged before the reconnect wait starts, so the test has to wait for that timer
  // too.
  clock_.BlockUntilPending(1);
  clock_.Advance(29s);
  EXPECT_EQ(server.Handshakes().size(), 1u);
  clock_.Advance(1s);
  EXPECT_TRUE(server.WaitHandshakes(2));
}

TEST_F(WsDataCollectorTest, TheEndOfTheContextDuringAWaitDialsNothingMore) {
  peldor::testing::WsServer server(Raw());
  Handle handle = StartObsDataCollector(ctx_, ConfigFor(server, "other"));
  ASSERT_TRUE(server.WaitHandshakes(1));
  ASSERT_TRUE(Eventually(
      [&] { return Logged("Error sending Authorization payload to observability agent"); }));
  // Makes sure the collector is inside the reconnect wait before the context ends.
  clock_.BlockUntilPending(1);
  cancel_();
  ASSERT_TRUE(Eventually([&] {
    return Logged("Stop signal is received, hence skipping the reader and writer creation");
  }));
  // Assigning an empty Handle destroys the old state and joins the managing task, so nothing is
  // left to dial when the clock moves on.
  handle = Handle();
  clock_.Advance(60s);
  EXPECT_EQ(server.Handshakes().size(), 1u);
}

// Leaves out first the dispatcher and then the action on panic. The check comes before any thread
// is started, so no server is needed.
TEST(WsDataCollectorStart, MissingPartsPanicWithTheNilArgumentsText) {
  plogger::LogCapture log(Loggers());
  Config c;
  c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  EXPECT_THROW(StartObsDataCollector(base::Context::Background(), c), base::Panic);
  c.OapDataDispatcher = std::make_shared<RecordingDispatcher>();
  c.ActionOnPanic = nullptr;
  EXPECT_THROW(StartObsDataCollector(base::Context::Background(), c), base::Panic);
  EXPECT_NE(
      log.Text().find("Error: Arguments cannot be nil, interface implementations cannot be nil"),
      std::string::npos);
}

}  // namespace
}  // namespace peldor::wsdatacollector
