// The stream manager with real clients: queues as the data-stream service makes them, contexts
// that end, and the process's metrics and logs.
#include "streammgr/streammgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "plogger/log_capture.h"
#include "streammgr/logger.h"
#include "streammgr/stream_mgr_error.h"
#include "testing/eventually.h"
#include "testing/held_hook.h"
#include "testing/metric_values.h"

namespace peldor::streammgr {
namespace {

using peldor::testing::Eventually;
using peldor::testing::HeldHook;

// The metrics belong to the process and keep their values between tests, so the tests compare
// changes, not totals.
constexpr const char* kHandlerCount = "streammgrclient_handler_count";
constexpr const char* kSuccess = "streammgrsuccess_post_data_count";
constexpr const char* kSpill = "streammgrspill_data_count";
constexpr const char* kSpillToClient = "streammgrspill_post_data_to_client_count";
constexpr const char* kClientSuccess = "streammgrclient_handler_success_post_data_count";
constexpr const char* kClientSpill = "streammgrclient_handler_spill_data_count";

// The six metrics now, to compare with their values later.
class Metrics : public peldor::testing::MetricDeltas {
 public:
  // The place where a test creates this object sets its baseline: registrations made earlier don't
  // show in the differences.
  Metrics()
      : MetricDeltas(
            {kHandlerCount, kSuccess, kSpill, kSpillToClient, kClientSuccess, kClientSpill}) {}
};

// One client of the data-stream API, as the service registers it.
struct Client {
  // Delegates so that the context and its cancel function come from the same WithCancel call.
  Client(std::string id, std::size_t buffer)
      : Client(base::WithCancel(base::Context::Background()), std::move(id), buffer) {}

  // The next result, or nothing when the queue is closed and empty (or after 30 s).
  std::optional<DataStreamResult> Take() const {
    // The deadline keeps a lost result from hanging the test run: the wait then ends without an
    // item and the caller's assertion fails.
    auto [deadline, stopWaiting] =
        base::WithTimeout(base::Context::Background(), std::chrono::seconds(30));
    base::RecvResult<DataStreamResult> got = data.Recv(deadline);
    // Ends the deadline context as soon as the wait is over, not after the full 30 seconds.
    stopWaiting();
    return got.item;
  }
  // True only when both queues are closed, as stopping a client must close the two of them.
  bool Closed() const { return data.IsClosed() && errs.IsClosed(); }

  base::Context ctx;
  base::CancelFunc cancel;
  base::Chan<DataStreamResult> data;
  base::Chan<base::Error> errs{1};
  std::shared_ptr<StreamHandler> handler;

 private:
  Client(std::pair<base::Context, base::CancelFunc> c, std::string id, std::size_t buffer)
      : ctx(c.first), cancel(c.second), data(buffer) {
    // Passes handles to the same queues, so the test sees the results and the closing done by the
    // manager.
    handler = NewStreamhandler(ctx, std::move(id), data, errs);
  }
};

// Type and id are both "NAXT"; only the scheme varies between tests.
pcommon::RsrcId Provider(std::string scheme = "name") {
  return pcommon::GetRsrcId("NAXT", "NAXT", std::move(scheme));
}

// Wraps the text as a JSON string without parsing it, as the collectors do, so even text that
// looks like an object arrives as a STRING value.
base::json::Value Message(std::string_view text) { return base::json::Value::String(text); }

class StreamMgrTest : public ::testing::Test {
 protected:
  // Ends the context given to Start. A test's handles are locals, so they have gone by now; after
  // ShutDown this is a second call to the same cancel function.
  ~StreamMgrTest() override { cancel_(); }

  // Sets ActionOnPanic over whatever the caller gave, since Start ends the process without one.
  // The test hooks in the config pass through.
  Handles Started(Config config = {}) {
    config.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
    return Start(ctx_, std::move(config));
  }
  // A failed assertion in here leaves this helper, not the test that called it. With the default
  // user, client id "slow" gives the stream id "stream-slow-user".
  void Register(const Handles& h, const Client& c, std::string_view user = "user") {
    ASSERT_FALSE(h.manager->Create(user, c.handler));
  }
  void ShutDown() { cancel_(); }

 private:
  // Must stay declared before ctx_ and cancel_, which are initialized from it in declaration
  // order.
  std::pair<base::Context, base::CancelFunc> started_ =
      base::WithCancel(base::Context::Background());
  base::Context ctx_ = started_.first;
  base::CancelFunc cancel_ = started_.second;
};

TEST_F(StreamMgrTest, EveryClientReceivesThePostedMessageAsText) {
  Handles h = Started();
  Client first("first", 10);
  Client second("second", 10);
  Register(h, first);
  Register(h, second);

  const pcommon::RsrcId provider = Provider();
  ASSERT_TRUE(h.handler->PostData(&provider, Message(R"({"a":1})")));
  for (const Client* c : {&first, &second}) {
    std::optional<DataStreamResult> got = c->Take();
    ASSERT_TRUE(got.has_value());
    const datastream::RsrcId& id = got->Provider.Provider;
    EXPECT_EQ(id.Type_, "NAXT");
    EXPECT_EQ(id.IdValue, "NAXT");
    EXPECT_EQ(id.Scheme, "name");
    // The manager fills just type, id and scheme from the provider, so the other optional fields
    // stay unset.
    EXPECT_FALSE(id.Key.has_value());
    EXPECT_FALSE(id.Predicate.has_value());
    EXPECT_FALSE(got->Provider.Appliance.has_value());
    ASSERT_NE(got->Data, nullptr);
    ASSERT_EQ(got->Data->Type(), dwixruntime::data::STRING);
    EXPECT_EQ(static_cast<const dwixruntime::data::StringValue&>(*got->Data).Value(), R"({"a":1})");

    auto [value, errors] = got->GetDataValue_();
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(static_cast<const dwixruntime::data::StructValue&>(*value).Name(),
              "com.tuvora.peldor.data_stream.result");
  }
}

TEST_F(StreamMgrTest, EmptySchemeAndEmptyTextArriveAsEmptyValues) {
  Handles h = Started();
  Client client("c", 10);
  Register(h, client);
  const pcommon::RsrcId provider = Provider("");
  ASSERT_TRUE(h.handler->PostData(&provider, Message("")));
  std::optional<DataStreamResult> got = client.Take();
  ASSERT_TRUE(got.has_value());
  // Compares with a set optional, so an absent scheme would fail here.
  EXPECT_EQ(got->Provider.Provider.Scheme, std::optional<std::string>(""));
  ASSERT_EQ(got->Data->Type(), dwixruntime::data::STRING);
  EXPECT_EQ(static_cast<const dwixruntime::data::StringValue&>(*got->Data).Value(), "");
}

TEST_F(StreamMgrTest, ASecondCreateWithTheSameClientIdReplacesTheFirst) {
  Handles h = Started();
  Metrics m;
  Client first("same", 10);
  Client second("same", 10);
  Register(h, first);
  Register(h, second);
  // Needs no waiting: Create stops the replaced client before it returns.
  EXPECT_TRUE(first.Closed());
  EXPECT_FALSE(second.data.IsClosed());
  // Two registrations add 2 and the replacement takes 1 away, which leaves 1.
  EXPECT_EQ(m.Delta(kHandlerCount), 1);

  const pcommon::RsrcId provider = Provider();
  ASSERT_TRUE(h.handler->PostData(&provider, Message("after")));
  EXPECT_TRUE(second.Take().has_value());
  // The first client's queue is closed and empty, so this returns at once and not after the
  // 30-second limit.
  EXPECT_FALSE(first.Take().has_value());

  // The older client going away leaves the newer registration alone.
  first.cancel();
  // The closure watch of the first client looks for its own handler identifier under the shared
  // stream id, finds the newer one and removes nothing. Matching by stream id alone would stop the
  // second client and lower the count.
  EXPECT_FALSE(second.data.IsClosed());
  EXPECT_FALSE(second.errs.IsClosed());
  EXPECT_EQ(m.Delta(kHandlerCount), 1);
  ASSERT_TRUE(h.handler->PostData(&provider, Message("still")));
  EXPECT_TRUE(second.Take().has_value());

  second.cancel();
  EXPECT_TRUE(second.Closed());
  EXPECT_EQ(m.Delta(kHandlerCount), 0);
}

// The ids are "stream-same-alice" and "stream-same-bob", so neither registration replaces the
// other.
TEST_F(StreamMgrTest, TheUserNameIsPartOfTheStreamId) {
  Handles h = Started();
  Client alice("same", 10);
  Client bob("same", 10);
  Register(h, alice, "alice");
  Register(h, bob, "bob");
  EXPECT_FALSE(alice.data.IsClosed());
  EXPECT_FALSE(bob.data.IsClosed());
}

// The closure watch runs inside Create here, after the handler was added. Were it set up before
// that, it would find nothing to remove and the client would stay registered. The count goes up by
// 1 and down by 1.
TEST_F(StreamMgrTest, AClientWhoseContextHasEndedIsStoppedAtOnce) {
  Handles h = Started();
  Metrics m;
  Client gone("gone", 10);
  gone.cancel();
  Register(h, gone);
  EXPECT_TRUE(gone.Closed());
  EXPECT_EQ(m.Delta(kHandlerCount), 0);
}

TEST_F(StreamMgrTest, ASlowClientLosesResultsWithoutHoldingUpTheOthers) {
  Handles h = Started();
  plogger::LogCapture log(Loggers());
  Metrics m;
  // Room for one result that the test never takes: the first post fits and the other four are
  // refused.
  Client slow("slow", 1);
  Client reader("reader", 100);
  Register(h, slow);
  Register(h, reader);

  const pcommon::RsrcId provider = Provider();
  constexpr int kPosts = 5;
  for (int i = 0; i < kPosts; ++i) {
    ASSERT_TRUE(h.handler->PostData(&provider, Message(std::to_string(i))));
  }
  for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(reader.Take().has_value()) << i;
  // The reader having all its results doesn't mean that the last refusal by the slow client is
  // counted yet, as the dispatch task may reach that client second.
  ASSERT_TRUE(Eventually([&] { return m.Delta(kSpillToClient) == kPosts - 1; }));
  EXPECT_EQ(m.Delta(kClientSpill), kPosts - 1);
  // Five results for the reader and one for the slow client make 6.
  EXPECT_EQ(m.Delta(kClientSuccess), kPosts + 1);
  EXPECT_EQ(m.Delta(kSuccess), kPosts);
  EXPECT_EQ(m.Delta(kSpill), 0);
  EXPECT_EQ(slow.data.Len(), 1u);

  const std::string text = log.Text();
  // The dispatch task counts a spill before it logs it, so the fourth warning may still be on its
  // way; the search needs just one.
  EXPECT_NE(text.find("Data spill while posting to the clientHandler"), std::string::npos) << text;
  // The value logged as clientID is the whole stream id.
  EXPECT_NE(text.find(R"("clientID": "stream-slow-user")"), std::string::npos) << text;
}

TEST_F(StreamMgrTest, AFullQueueRefusesTheMessageAndCountsASpill) {
  // Declared before the handles, so the hook outlives the dispatch task that calls it. Holding
  // that task before its first take lets the queue fill: 5000 posts enter and the next one is
  // refused.
  HeldHook held;
  Handles h = Started({.BeforeDispatchTakes = held.Hook()});
  Metrics m;
  const pcommon::RsrcId provider = Provider();
  for (int i = 0; i < MaxDataBuffer; ++i) {
    ASSERT_TRUE(h.handler->PostData(&provider, Message("x"))) << i;
  }
  EXPECT_FALSE(h.handler->PostData(&provider, Message("x")));
  EXPECT_EQ(m.Delta(kSuccess), MaxDataBuffer);
  EXPECT_EQ(m.Delta(kSpill), 1);
  // The manager's destructor joins the dispatch task, so the task must be let go before the
  // handles are destroyed.
  held.Release();
}

TEST_F(StreamMgrTest, MessagesWithoutClientsAreAcceptedAndDiscarded) {
  // Declared before the handles, because the dispatch task uses it by reference until the manager
  // has joined it.
  std::atomic<int> takes{0};
  Handles h = Started({.BeforeDispatchTakes = [&] { ++takes; }});
  const pcommon::RsrcId provider = Provider();
  constexpr int kEarly = 10;
  for (int i = 0; i < kEarly; ++i) ASSERT_TRUE(h.handler->PostData(&provider, Message("early")));
  // Waiting for the next one: every early message has been taken.
  ASSERT_TRUE(Eventually([&] { return takes.load() > kEarly; }));

  Client late("late", 100);
  Register(h, late);
  ASSERT_TRUE(h.handler->PostData(&provider, Message("marker")));
  std::optional<DataStreamResult> got = late.Take();
  ASSERT_TRUE(got.has_value());
  // The marker comes out first, so no early message was kept for the new client.
  EXPECT_EQ(static_cast<const dwixruntime::data::StringValue&>(*got->Data).Value(), "marker");
  EXPECT_EQ(late.data.Len(), 0u);
}

TEST_F(StreamMgrTest, RefusedPostsMoveNoCounter) {
  Handles h = Started();
  plogger::LogCapture log(Loggers());
  Client client("c", 10);
  Register(h, client);
  Metrics m;
  const pcommon::RsrcId provider = Provider();

  // An absent provider is refused before the data is decoded.
  EXPECT_FALSE(h.handler->PostData(nullptr, Message("x")));
  // The number is beyond the range of a double; the decoder refuses it, so nothing reaches the
  // queue.
  EXPECT_FALSE(h.handler->PostData(&provider, base::json::Value::Number("1e999")));
  EXPECT_NE(log.Text().find("Failed to convert json to DataValue"), std::string::npos)
      << log.Text();
  for (const char* name : {kSuccess, kSpill, kSpillToClient, kClientSuccess, kClientSpill}) {
    EXPECT_EQ(m.Delta(name), 0) << name;
  }
}

// Only string messages arrive as text. The decoder turns a JSON object into a structure and the
// number 7 in it into an integer.
TEST_F(StreamMgrTest, DecodedJsonValuesReachTheClientsAsValues) {
  Handles h = Started();
  Client client("c", 10);
  Register(h, client);
  const pcommon::RsrcId provider = Provider();
  ASSERT_TRUE(h.handler->PostData(
      &provider, base::json::Value::Object({{"n", base::json::Value::Number("7")}})));
  std::optional<DataStreamResult> got = client.Take();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->Data->Type(), dwixruntime::data::STRUCTURE);
  auto [n, err] = static_cast<const dwixruntime::data::StructValue&>(*got->Data).Field("n");
  ASSERT_FALSE(err);
  EXPECT_EQ(static_cast<const dwixruntime::data::IntegerValue&>(*n).Value(), 7);
}

TEST_F(StreamMgrTest, SpecsOfAnotherKindAreRefusedAndChangeNothing) {
  Handles h = Started();
  Client kept("kept", 10);
  Register(h, kept);
  Metrics m;
  // Covers both ways to be refused: another alternative of the variant, and the right alternative
  // holding a null pointer.
  for (const ClientSpec& spec : {ClientSpec(UnsupportedClientSpec{"endpoint"}),
                                 ClientSpec(std::shared_ptr<StreamHandler>())}) {
    base::Error err = h.manager->Create("user", spec);
    EXPECT_EQ(err.Text(), "StreamMgrError:Supplied unsupported ClientSpec; args:map[]");
    ASSERT_NE(asStreamMgrErr(err), nullptr);
    EXPECT_EQ(asStreamMgrErr(err)->errorCode, UnsupportedClientSpecErr);
  }
  EXPECT_EQ(m.Delta(kHandlerCount), 0);
  EXPECT_FALSE(kept.data.IsClosed());
}

// The arguments are given as b, a and come out as a, b, since the map keeps its keys sorted.
// Without a cause the error part is left out, but the arguments part stays, even when empty.
TEST(StreamMgrErrTest, TextNamesTheCodeTheCauseAndTheArguments) {
  EXPECT_EQ(newStreamMgrErr("code", base::Error::New("cause"), {{"b", "2"}, {"a", "1"}}).Text(),
            "StreamMgrError:code; error:cause; args:map[a:1 b:2]");
  EXPECT_EQ(newStreamMgrErr("code").Text(), "StreamMgrError:code; args:map[]");
}

TEST_F(StreamMgrTest, ShutdownClosesEveryClientAndRefusesLaterPosts) {
  std::promise<void> shutDown;
  Handles h = Started({.AfterShutDown = [&] { shutDown.set_value(); }});
  Metrics m;
  Client first("first", 10);
  Client second("second", 10);
  Register(h, first);
  Register(h, second);

  ShutDown();
  // Shutdown runs on the dispatch task, not in the cancel call, so the checks below must wait for
  // it.
  shutDown.get_future().wait();
  EXPECT_TRUE(first.Closed());
  EXPECT_TRUE(second.Closed());
  const pcommon::RsrcId provider = Provider();
  // The closed queue refuses the post. This isn't counted as a spill, which is kept for a queue
  // that is open but full.
  EXPECT_FALSE(h.handler->PostData(&provider, Message("late")));
  for (const char* name : {kSuccess, kSpill, kSpillToClient, kClientSuccess, kClientSpill}) {
    EXPECT_EQ(m.Delta(name), 0) << name;
  }
  // Stopped clients stay counted until their contexts end.
  EXPECT_EQ(m.Delta(kHandlerCount), 2);

  Client late("late", 10);
  Register(h, late);
  EXPECT_EQ(m.Delta(kHandlerCount), 3);
  EXPECT_FALSE(h.handler->PostData(&provider, Message("late")));
  // Shutdown stopped the clients registered at that moment; one that comes later keeps open queues
  // until its own context ends.
  EXPECT_FALSE(late.data.IsClosed());
  EXPECT_EQ(late.data.Len(), 0u);

  // The handles still hold the manager, so the closure watches can lock it and take the count from
  // 3 to 0.
  for (Client* c : {&first, &second, &late}) c->cancel();
  EXPECT_TRUE(late.Closed());
  EXPECT_EQ(m.Delta(kHandlerCount), 0);
}

TEST_F(StreamMgrTest, ClientsComeGoAndAreReplacedWhileManyPost) {
  Handles h = Started();
  Metrics m;
  std::atomic<bool> posting{true};
  std::vector<std::thread> posters;
  // Sixteen threads post without pause, so registrations change while the dispatch task walks its
  // list of handlers.
  for (int i = 0; i < 16; ++i) {
    posters.emplace_back([&, i] {
      const pcommon::RsrcId provider = pcommon::GetRsrcId("NAXT", std::to_string(i), "name");
      while (posting.load()) h.handler->PostData(&provider, Message("m"));
    });
  }

  // Keeps replaced clients too, so that the end of the test can check the closing of all 200.
  std::vector<std::unique_ptr<Client>> clients;
  for (int round = 0; round < 200; ++round) {
    // Five client ids take turns, so from round 5 on each registration replaces or follows an
    // older one with the same id.
    clients.push_back(std::make_unique<Client>("client-" + std::to_string(round % 5), 4));
    Register(h, *clients.back());
    // Half the round number is an index that exists already. In rounds 0, 3 and 6 it names a
    // client still registered; from round 9 on, one that was replaced before, whose end must leave
    // its successor alone.
    if (round % 3 == 0) clients[static_cast<std::size_t>(round / 2)]->cancel();
    clients.back()->data.TryRecv();
  }
  posting = false;
  // The threads use the handles and the flag by reference, so they must finish before the test
  // returns.
  for (std::thread& t : posters) t.join();

  for (const auto& c : clients) c->cancel();
  for (const auto& c : clients) EXPECT_TRUE(c->Closed());
  // Holds only if each registration was uncounted exactly once, be it by replacement or by the end
  // of its context.
  EXPECT_EQ(m.Delta(kHandlerCount), 0);
}

}  // namespace
}  // namespace peldor::streammgr
