// The controller through its interface, with recording fakes of its sinks and counter view.
#include "stats_controller/stats_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "base/json/encode.h"
#include "plogger/log_capture.h"
#include "stats_controller/logger.h"
#include "stats_controller/stats_controller_fakes_test_util.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::stats_controller {
namespace {

using testing::Eventually;
using testing::LinesOf;
using testutil::FakeChandleView;
using testutil::FakeCommMgr;
using testutil::FakeDispatcher;
using testutil::RecordingTsdb;

// Names the same host as the "@self" entry of AddressOf, though the two types take the fields in a
// different order.
const pcommon::RsrcId kHost{"HOST", "host-9", "moid"};

// The index goes into the "vm" entry (vm-0, vm-1 and so on), so the address on a pushed record
// tells which snapshot it came from.
statsprovider::ResourceAddr AddressOf(int snapshot) {
  return {{"@self", "HOST", "moid", "host-9"},
          {"vm", "VM", "moid", "vm-" + std::to_string(snapshot)}};
}

// A result at `seconds` (plus `nanos`) with one snapshot per list of handles; each value is its
// handle times 1.5.
std::unique_ptr<statsprovider::ExecuteResult> ResultOf(
    int64_t seconds, const std::vector<std::vector<int64_t>>& handles, int32_t nanos = 0) {
  auto res = std::make_unique<statsprovider::ExecuteResult>();
  res->Query = "q-1";
  res->Timestamp.unix_seconds = seconds;
  res->Timestamp.nanos = nanos;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    statsprovider::Snapshot& snapshot = res->Snapshots.emplace_back();
    snapshot.Resource = AddressOf(static_cast<int>(i));
    for (int64_t handle : handles[i]) {
      // Multiples of 1.5 this small are exact in a double, so the tests can compare with
      // EXPECT_EQ; handle 13 gives 19.5. The CID stays empty here, so one seen later was filled in
      // by the controller.
      snapshot.Values.push_back(
          {.Chandle = handle, .Value = 1.5 * static_cast<double>(handle), .CID = {}});
    }
  }
  return res;
}

// The final true marks the handle as found, in contrast to the default-constructed result the fake
// view gives on a miss.
ppm::CidMidFromChandle Known(const char* cid, int64_t mid) { return {cid, mid, true}; }

// Holds the fakes, the context and the controller under test. A test adjusts the fakes first, then
// calls Start, posts results and reads back what the fakes recorded. Routing happens on the
// controller's own threads, so a test either polls with Eventually or cancels and waits for
// join.Shutdown before it looks.
class StatsControllerTest : public ::testing::Test {
 protected:
  // Dropping the controller here joins its threads while the fakes, the log capture and the
  // context still exist. A store write that is still held would block this join for good.
  ~StatsControllerTest() override {
    cancel();
    controller.reset();
  }

  // An empty `env` selects the store-and-push route, and a zero capacity the default one. The
  // dispatcher is passed in either case, so a test can also show that it was not needed.
  void Start(std::string env = "", int capacity = 0) {
    Config c;
    c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
    c.CapSpDataChanMain = capacity;
    c.Tsdb = tsdb;
    c.ChandleView = view;
    c.CommMgr = commMgr;
    c.RuntimeEnv = std::move(env);
    c.OapDataDispatcher = dispatcher;
    // The qualification is required: inside the fixture a plain Start would find this member
    // function instead.
    Handles h = stats_controller::Start(ctx, c);
    controller = h.controller;
    join = h.join;
  }

  // Declared first and therefore destroyed last, after everything that may log.
  plogger::LogCapture log{Loggers()};
  std::shared_ptr<RecordingTsdb> tsdb = std::make_shared<RecordingTsdb>();
  // Handles 11, 12 and 99, which the tests also post, are left out on purpose to act as unknown
  // counters.
  std::shared_ptr<FakeChandleView> view = std::make_shared<FakeChandleView>(
      std::map<int64_t, ppm::CidMidFromChandle>{{10, Known("cpu.usage", 1)},
                                                {13, Known("mem.used", 2)},
                                                {14, Known("net.rx", 3)},
                                                {15, Known("net.tx", 4)},
                                                {17, Known("c1", 5)}});
  std::shared_ptr<FakeCommMgr> commMgr = std::make_shared<FakeCommMgr>();
  std::shared_ptr<FakeDispatcher> dispatcher = std::make_shared<FakeDispatcher>();
  base::Context ctx;
  // The initializer also assigns ctx, so ctx must be declared before cancel. In the reverse order,
  // ctx's own initialization would run afterwards and replace the cancellable context.
  base::CancelFunc cancel = [this] {
    auto [c, f] = base::WithCancel(base::Context::Background());
    ctx = c;
    return f;
  }();
  std::shared_ptr<Interface> controller;
  Join join;
};

TEST_F(StatsControllerTest, StoresEveryValueAndPushesThoseWhoseHandleIsKnown) {
  // Counters are fetched by name and may carry counts from earlier tests in the process, so the
  // tests compare deltas rather than totals.
  testing::MetricDeltas deltas({"scntrlr:snapshots_dropped_count", "scntrlr:data_channeled_count"});
  Start();
  ASSERT_TRUE(controller->PostData(
      kHost, ResultOf(1714566896, {{10, 11}, {12, 13}, {14, 15}}, 500'000'000)));
  // The store write and the push run on different threads and can finish in either order, so both
  // are awaited.
  ASSERT_TRUE(
      Eventually([&] { return commMgr->Posts().size() == 1 && tsdb->Ingests().size() == 1; }));

  const std::vector<RecordingTsdb::Ingest> ingests = tsdb->Ingests();
  EXPECT_EQ(ingests[0].timestamp, base::FromUnix(1714566896, 500'000'000));
  EXPECT_FALSE(ingests[0].buffered);
  // All six values reach the store, including those of the unknown handles 11 and 12.
  EXPECT_EQ(statsprovider::SnapshotsNumValues(ingests[0].snapshots), 6);

  const std::vector<communicationmgr::CommonDataFormat>& records = *commMgr->Posts()[0];
  struct Want {
    const char* cid;
    int64_t mid;
    int snapshot;
    double val;
  };
  // Records follow the order of snapshots and values, with the unknown handles skipped. Handle 10
  // gives 15 in snapshot 0, 13 gives 19.5 in snapshot 1, and 14 and 15 give 21 and 22.5 in
  // snapshot 2.
  const Want want[] = {{"cpu.usage", 1, 0, 15},
                       {"mem.used", 2, 1, 19.5},
                       {"net.rx", 3, 2, 21},
                       {"net.tx", 4, 2, 22.5}};
  ASSERT_EQ(records.size(), std::size(want));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const communicationmgr::CommonDataPoint& m = records[i].Metric;
    EXPECT_TRUE(records[i].AcqSpecIDs.empty()) << i;
    EXPECT_EQ(m.CID, want[i].cid) << i;
    EXPECT_EQ(m.MID, want[i].mid) << i;
    EXPECT_EQ(m.ResourceIdentifier, AddressOf(want[i].snapshot)) << i;
    // A pushed record carries whole seconds; the half second that the store received is gone here.
    EXPECT_EQ(m.Timestamp, 1714566896) << i;
    EXPECT_EQ(m.Val, want[i].val) << i;
    EXPECT_EQ(m.Provider, kHost) << i;
  }
  const std::string text = log.Text();
  EXPECT_EQ(LinesOf(text, "chandle not found,").size(), 2u) << text;
  EXPECT_NE(text.find(R"("": 11)"), std::string::npos) << text;
  // The two counted drops are handles 11 and 12. No snapshot was lost whole, since each still
  // delivered at least one value.
  EXPECT_EQ(deltas.Delta("scntrlr:snapshots_dropped_count"), 2);
  // Counted per result, not per value or snapshot.
  EXPECT_EQ(deltas.Delta("scntrlr:data_channeled_count"), 1);
}

TEST_F(StatsControllerTest, OnlyStoresWhilePushIsInactive) {
  commMgr->active = false;
  Start();
  ASSERT_TRUE(controller->PostData(kHost, ResultOf(100, {{10, 11}})));
  ASSERT_TRUE(Eventually([&] { return tsdb->Ingests().size() == 1; }));
  cancel();
  // That nothing was pushed can be checked only after the router has finished; before that, an
  // empty list could just mean that a push was still to come.
  ASSERT_TRUE(join.Shutdown.Wait());
  EXPECT_TRUE(commMgr->Posts().empty());
}

TEST_F(StatsControllerTest, ARefusedPushIsCountedAndWarned) {
  testing::MetricDeltas deltas({"scntrlr:cdf_post_spilled_out"});
  commMgr->refuse = true;
  Start();
  ASSERT_TRUE(controller->PostData(kHost, ResultOf(100, {{10}})));
  ASSERT_TRUE(Eventually([&] { return deltas.Delta("scntrlr:cdf_post_spilled_out") == 1; }));
  // Polled separately from the counter, because the count may become visible before the log line
  // is written.
  EXPECT_TRUE(
      Eventually([&] { return !LinesOf(log.Text(), "Spill while posting CDF data").empty(); }));
}

TEST_F(StatsControllerTest, TheAgentEnvironmentDispatchesValuesByCounterIdOnly) {
  Start("OrlakAgentPlatform");
  // Differs from the host-9 in the snapshot's address, so the payload's Provider and Appliance are
  // shown to come from the posted id and not from the resource.
  const pcommon::RsrcId provider{"HOST", "host-3", "moid"};
  ASSERT_TRUE(controller->PostData(provider, ResultOf(1714566896, {{17, 99}}, 250'000'000)));
  ASSERT_TRUE(Eventually([&] { return dispatcher->Payloads().size() == 1; }));

  // The reference outlives the temporary vector because the fake keeps its own pointer to the
  // payload.
  const oapdatadispatcher::DataPayload& payload = *dispatcher->Payloads()[0];
  const pcommon::ResourceID self{"", "HOST", "moid", "host-3"};
  EXPECT_EQ(payload.Provider, self);
  EXPECT_EQ(payload.Appliance, self);
  EXPECT_TRUE(payload.GatewayID.empty() && payload.SltID.empty() && payload.SddcID.empty());
  const auto* data = std::get_if<oapdatadispatcher::HostData>(&payload.Data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Timestamp.unix_seconds, 1714566896);
  EXPECT_EQ(data->Timestamp.nanos, 250'000'000);
  ASSERT_EQ(data->Host.size(), 1u);
  EXPECT_EQ(data->Host[0].Resource, AddressOf(0));
  const std::vector<statsprovider::CounterValue>& values = data->Host[0].Values;
  // Unlike on the push route, the value of the unknown handle 99 is kept.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].CID.str(), "c1");
  // The handle is cleared once the counter id is filled in, and the JSON below has no handle field
  // at all.
  EXPECT_EQ(values[0].Chandle, 0);
  auto [known, err] = base::json::Marshal(values[0]);
  ASSERT_FALSE(err) << err.Text();
  // 17 * 1.5 = 25.5.
  EXPECT_EQ(known, R"({"value":25.5,"cid":"c1"})");
  auto [unknown, err2] = base::json::Marshal(values[1]);
  ASSERT_FALSE(err2) << err2.Text();
  // 99 * 1.5 = 148.5. With neither a handle nor a counter id, only the number is left.
  EXPECT_EQ(unknown, R"({"value":148.5})");

  cancel();
  ASSERT_TRUE(join.Shutdown.Wait());
  // The communication manager is active here, so the empty lists follow from the environment and
  // not from a push that was switched off.
  EXPECT_TRUE(tsdb->Ingests().empty());
  EXPECT_TRUE(commMgr->Posts().empty());
}

TEST_F(StatsControllerTest, ARefusedDispatchIsCountedAndWarned) {
  testing::MetricDeltas deltas({"scntrlr:oap_data_post_spilled_out"});
  // The fake still records the payload but answers false, which the controller must count and log
  // as a spill.
  dispatcher->refuse = true;
  Start("OrlakAgentPlatform");
  ASSERT_TRUE(controller->PostData(kHost, ResultOf(100, {{17}})));
  ASSERT_TRUE(Eventually([&] { return deltas.Delta("scntrlr:oap_data_post_spilled_out") == 1; }));
  EXPECT_TRUE(Eventually([&] { return !LinesOf(log.Text(), "Spill while posting data").empty(); }));
}

TEST_F(StatsControllerTest, AFullChannelRefusesAndAMissingResultIsOnlyCounted) {
  testing::MetricDeltas deltas(
      {"scntrlr:data_spilled_out_count", "scntrlr:data_post_arg_nil_count"});
  tsdb->Hold();
  // With room for one, the first result sits with the router in the held write, the second fills
  // the channel and the third finds it full. Without the wait below, the first might still occupy
  // the only slot and the second would be refused.
  Start("", 1);
  ASSERT_TRUE(controller->PostData(kHost, ResultOf(1, {{10}})));
  tsdb->WaitEntered(1);  // the router holds the first result; the channel is empty
  EXPECT_TRUE(controller->PostData(kHost, ResultOf(2, {{10}})));
  EXPECT_FALSE(controller->PostData(kHost, ResultOf(3, {{10}})));
  EXPECT_EQ(deltas.Delta("scntrlr:data_spilled_out_count"), 1);

  // The channel is still full at this point, so the true answer shows that a missing result never
  // competes for a slot.
  EXPECT_TRUE(controller->PostData(kHost, nullptr));
  EXPECT_EQ(deltas.Delta("scntrlr:data_post_arg_nil_count"), 1);
  EXPECT_EQ(
      LinesOf(log.Text(), "Error: Arguments cannot be nil, interface implementations cannot be nil")
          .size(),
      1u);
  // Must come before the fixture's destructor, which joins the router; a write still held would
  // never return.
  tsdb->Release();
}

TEST_F(StatsControllerTest, ShutdownRoutesWhatIsQueuedInOrderThenFlushes) {
  testing::MetricDeltas deltas({"scntrlr:data_spilled_out_count"});
  tsdb->Hold();
  Start("", 10);
  ASSERT_TRUE(controller->PostData(kHost, ResultOf(0, {{10}})));
  tsdb->WaitEntered(1);
  for (int64_t second = 1; second <= 5; ++second) {
    ASSERT_TRUE(controller->PostData(kHost, ResultOf(second, {{10}})));
  }
  // Cancelling while the router is stuck in result 0 makes sure that results 1 to 5 are still
  // queued when the context ends. Releasing first could let the router empty the channel
  // beforehand, and the drain would go untested.
  cancel();
  tsdb->Release();
  ASSERT_TRUE(join.Shutdown.Wait());

  const std::vector<RecordingTsdb::Ingest> ingests = tsdb->Ingests();
  ASSERT_EQ(ingests.size(), 6u);
  for (int64_t second = 0; second <= 5; ++second) {
    // Result 0 was posted first and the others by rising second, so index and second agree only if
    // the order was kept.
    EXPECT_EQ(ingests[second].timestamp, base::FromUnix(second)) << second;
  }
  EXPECT_EQ(tsdb->Events().back(), "flush");
  EXPECT_EQ(commMgr->Posts().size(), 6u);  // each pushed before the next was taken

  EXPECT_FALSE(controller->PostData(kHost, ResultOf(6, {{10}})));
  // A post refused because of shutdown is not counted as a spill; that counter is for a full
  // channel.
  EXPECT_EQ(deltas.Delta("scntrlr:data_spilled_out_count"), 0);
  const std::string text = log.Text();
  const std::vector<std::string> process = LinesOf(text, "Stats-Controller process");
  // The four lines, in order, are the start, the end of the context, the number of results still
  // queued and the shutdown.
  ASSERT_EQ(process.size(), 4u) << text;
  EXPECT_NE(process[0].find(R"("Status": "Started")"), std::string::npos) << text;
  EXPECT_NE(process[1].find("(Cancellation <-ctx.Done() received)"), std::string::npos) << text;
  EXPECT_NE(process[2].find(R"x("spDataChanMain.len()")x"), std::string::npos) << text;
  EXPECT_NE(process[3].find(R"("Status": "Shutdown")"), std::string::npos) << text;
}

TEST_F(StatsControllerTest, AFailedFinalFlushIsCountedAtDebugLevel) {
  testing::MetricDeltas deltas({"scntrlr:tsdb_flush_buffers_error_count"});
  tsdb->FailFlush(base::Error::New("store is gone"));
  Start();
  cancel();
  // The signal closes even though the flush fails; otherwise whoever waits for it before closing
  // the databases would hang.
  ASSERT_TRUE(join.Shutdown.Wait());
  EXPECT_EQ(deltas.Delta("scntrlr:tsdb_flush_buffers_error_count"), 1);
  const std::string line = testing::LineOf(log.Text(), "Tsdb.FlushBuffers() failed");
  EXPECT_NE(line.find("DEBUG"), std::string::npos) << line;
  EXPECT_NE(line.find("store is gone"), std::string::npos) << line;
}

// A view that panics for one handle: the recovery wrapper drops that result only.
class PanickingView final : public ppm::CounterMetadata {
 public:
  // Any handle but 66 resolves to the same counter, whether or not the fixture's view lists it.
  ppm::CidMidFromChandle GetCidMidFromChandle(int64_t chandle) override {
    if (chandle == 66) throw base::Panic("broken view");
    return {"c1", 1, true};
  }
};

TEST_F(StatsControllerTest, APanicWhileRoutingCostsOnlyThatResult) {
  // Builds its own configuration because the fixture's view member can hold only a
  // FakeChandleView.
  Config c;
  c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  c.Tsdb = tsdb;
  c.ChandleView = std::make_shared<PanickingView>();
  c.CommMgr = commMgr;
  c.RuntimeEnv = "OrlakAgentPlatform";
  c.OapDataDispatcher = dispatcher;
  Handles h = stats_controller::Start(ctx, c);
  ASSERT_TRUE(h.controller->PostData(kHost, ResultOf(1, {{66}})));
  ASSERT_TRUE(h.controller->PostData(kHost, ResultOf(2, {{10}})));
  // One router takes the results in order, so the arrival of the second shows that the router
  // survived the first. The timestamp check below confirms that the one payload is not that of the
  // failed result.
  ASSERT_TRUE(Eventually([&] { return dispatcher->Payloads().size() == 1; }));
  const auto& data = std::get<oapdatadispatcher::HostData>(dispatcher->Payloads()[0]->Data);
  EXPECT_EQ(data.Timestamp.unix_seconds, 2);
}

TEST_F(StatsControllerTest, AStoreWriteThatPanicsCostsOnlyThatResult) {
  tsdb->panicAtSecond = 1;
  Start();
  ASSERT_TRUE(controller->PostData(kHost, ResultOf(1, {{10}})));
  ASSERT_TRUE(controller->PostData(kHost, ResultOf(2, {{10}})));
  // Both writes appear, the failing one too, because the fake records a write before it throws.
  ASSERT_TRUE(Eventually([&] { return tsdb->Ingests().size() == 2; }));
  cancel();
  ASSERT_TRUE(join.Shutdown.Wait());
  // Even the result whose write panicked was pushed: the conversion runs beside the write and does
  // not depend on its outcome.
  EXPECT_EQ(commMgr->Posts().size(), 2u);
}

TEST(StatsControllerStart, RefusesMissingMembers) {
  auto tsdb = std::make_shared<RecordingTsdb>();
  auto commMgr = std::make_shared<FakeCommMgr>();
  auto view = std::make_shared<FakeChandleView>(std::map<int64_t, ppm::CidMidFromChandle>{});
  struct Case {
    const char* name;
    Config config;
  };
  const auto action = util::recoverable::OnPanicRecoverSilently;
  // Each case leaves out one member, which stays null, and supplies the rest, so the refusal can
  // be due only to that one. The dispatcher is absent from the first three as well, but it matters
  // only in the agent environment.
  const Case cases[] = {
      {"no store", {.ActionOnPanic = action, .ChandleView = view, .CommMgr = commMgr}},
      {"no push", {.ActionOnPanic = action, .Tsdb = tsdb, .ChandleView = view}},
      {"no view", {.ActionOnPanic = action, .Tsdb = tsdb, .CommMgr = commMgr}},
      {"agent without dispatcher",
       {.ActionOnPanic = action,
        .Tsdb = tsdb,
        .ChandleView = view,
        .CommMgr = commMgr,
        .RuntimeEnv = "OrlakAgentPlatform"}},
  };
  for (const Case& c : cases) {
    try {
      // Should a case start after all, the returned handles are dropped at the end of this
      // statement, which stops that controller before the next case.
      std::ignore = Start(base::Context::Background(), c.config);
      ADD_FAILURE() << c.name << ": started";
    } catch (const base::Panic& p) {
      // The message is checked too, so a panic with another cause does not pass as a refusal.
      EXPECT_STREQ(p.what(), "Error: Bad parameters") << c.name;
    }
  }
}

TEST(StatsControllerStart, LogsTheChannelCapacityItChose) {
  plogger::LogCapture log(Loggers());
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // The capacity is left at zero, which selects the 1000 expected in the log.
  Config c{
      .ActionOnPanic = util::recoverable::OnPanicRecoverSilently,
      .Tsdb = std::make_shared<RecordingTsdb>(),
      .ChandleView = std::make_shared<FakeChandleView>(std::map<int64_t, ppm::CidMidFromChandle>{}),
      .CommMgr = std::make_shared<FakeCommMgr>()};
  // Declared after the log capture and so destroyed before it, which joins the controller's
  // threads while the capture still exists.
  Handles h = Start(ctx, c);
  const std::string line = testing::LineOf(log.Text(), "Stats controller configuration");
  EXPECT_NE(line.find(R"("spDataChanMain": 1000)"), std::string::npos) << line;
  cancel();
}

}  // namespace
}  // namespace peldor::stats_controller
