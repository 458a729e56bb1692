// The stager over fakes of the curator and the three managers, with the real query-spec
// collection behind the controller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "introspect/telemetry.h"
#include "qcontroller/controller.h"
#include "qcontroller/controller_fakes_test_util.h"
#include "qcontroller/telemetry.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::qcontroller {
namespace {

using namespace testfakes;
using namespace acqspecmgr::acqspecevent;
using testing::Eventually;

using Providers = std::vector<pcommon::RsrcId>;

// Readiness means that the whole snapshot has been planned and staged, not that the provider has
// created anything: the gate is still closed when WaitReady returns.
TEST(StagerTest, SnapshotIsPlannedAndStagedBeforeStagerReady) {
  Rig rig;
  rig.specs->snapshot = {SpecEvent(NEW, 1, kHostA), SpecEvent(NEW, 2, kHostA),
                         SpecEvent(NEW, 3, kHostB)};
  // Host A's plan has two queries and appears in two events, host B's has one query and appears in
  // one: 2 * 2 + 1 = 5 stagings.
  rig.curator->setPlan(kHostA, {{20, Proposal(20, {1}, {1, 2})}, {60, Proposal(60, {2}, {2})}});
  rig.curator->setPlan(kHostB, {{30, Proposal(30, {3}, {3})}});
  rig.pool->provider->createGate.Close();
  testing::MetricDeltas deltas({MetricName(kStagedNewCountName).c_str()});

  Interface& controller = rig.Start();
  rig.WaitReady();
  // Snapshot events are planned one by one, without merging those of the same provider as a
  // resource batch does.
  EXPECT_EQ(rig.curator->computed(), (Providers{kHostA, kHostA, kHostB}));
  // Host A's plan was computed twice before any creation finished, so its two queries were
  // staged twice: equal creations, of which the collection keeps the first and the provider
  // loses the second.
  EXPECT_EQ(deltas.Delta(MetricName(kStagedNewCountName)), 5);
  const std::string ready = testing::LineOf(
      rig.log.Text(), "Will start by handling the AcqSpecManager's snapshot of AcqSpecs");
  EXPECT_NE(ready.find(R"("num": 3)"), std::string::npos) << ready;

  rig.pool->provider->createGate.Open();
  // Five creations for three distinct queries leave two to be deleted.
  ASSERT_TRUE(Eventually([&] { return rig.pool->provider->deletes().size() == 2; }));
  ASSERT_TRUE(Eventually([&] { return rig.summaries->rows().size() == 3; }));
  EXPECT_EQ(rig.pool->provider->creates().size(), 5u);
  const auto all = AllSpecs(controller);
  ASSERT_EQ(all.size(), 3u);
  std::map<pcommon::RsrcId, int> perProvider;
  for (const auto& [key, spec] : all) ++perProvider[key.first];
  EXPECT_EQ(perProvider[kHostA], 2);
  EXPECT_EQ(perProvider[kHostB], 1);
}

TEST(StagerTest, AcqSpecEventsRecomputeTheProvidersOfTheirFirstClassResource) {
  Rig rig;
  rig.curator->setPlan(kHostA, {{20, Proposal(20, {1}, {1})}});
  // The virtual machine is not a provider, so the stager has to ask the resource manager which
  // hosts it belongs to.
  rig.resources->mapTo(kVm5, {kHostA, kHostB});
  Interface& controller = rig.Start();
  rig.WaitReady();

  ASSERT_TRUE(rig.specs->events.TrySend(SpecEvent(NEW, 1, kHostA)));
  // The first query must be stored before the next event is sent. While its creation is still
  // under way, the stager would find no equal spec and stage it again.
  ASSERT_TRUE(Eventually([&] { return AllSpecs(controller).size() == 1; }));
  // Taken after the first staging, so the deltas cover only the events that follow.
  testing::MetricDeltas deltas(
      {MetricName(kStagedNewCountName).c_str(), MetricName(kFromAsmCountName).c_str()});

  // Only the memo changed: the plan hashes alike, nothing is staged.
  ASSERT_TRUE(rig.specs->events.TrySend(SpecEvent(MODIFIED, 1, kHostA, "a new memo")));
  // The spec's first-class resource was the virtual machine: both of its hosts are planned.
  ASSERT_TRUE(rig.specs->events.TrySend(SpecEvent(EDeletedFCR, 1, kVm5)));
  // Returns once the stager has worked through the events sent before, which makes the exact
  // comparisons below possible without waiting.
  rig.SyncSpecs();
  // One plan for the NEW event, one for the changed memo, then one for each host of the virtual
  // machine. Host B was given no plan of its own, so nothing is staged for it.
  EXPECT_EQ(rig.curator->computed(), (Providers{kHostA, kHostA, kHostA, kHostB}));
  EXPECT_EQ(deltas.Delta(MetricName(kStagedNewCountName)), 0);
  EXPECT_EQ(deltas.Delta(MetricName(kFromAsmCountName)), 3);  // the sync event counts too
  EXPECT_EQ(rig.pool->provider->creates().size(), 1u);
  EXPECT_TRUE(rig.pool->provider->deletes().empty());
}

TEST(StagerTest, MalformedAcqSpecEventsAreLoggedAndCounted) {
  Rig rig;
  rig.Start();
  rig.WaitReady();
  auto noResources = SpecEvent(NEW, 4, kHostA);
  // Without its resources the spec has no first-class resource to return, which leads to the
  // second of the stager's input checks.
  noResources.AcqSpec->Resources.reset();
  // The first two cases share their message, so they are told apart by the field. The unknown kind
  // carries no spec either, yet it is reported by its kind, because the stager checks that first.
  const struct {
    const char* name;
    Event event;
    const char* record;
    const char* field;
  } cases[] = {
      {"no spec", Event{DELETED, nullptr}, "Error: Bad input", R"("AcqSpec": "nil")"},
      {"no first-class resource", noResources, "Error: Bad input", R"("FCR": "nil")"},
      {"unknown kind", Event{static_cast<EType>(7), nullptr},
       "Ignoring unsupported event from AcqSpecManager", R"("event-type": 7)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MetricDeltas deltas({MetricName(kUnexpectedAsmEventCountName).c_str()});
    // The records of earlier cases stay in the log, so each case waits for one more than were
    // there before it.
    const std::size_t before = rig.LogCount(c.field);
    ASSERT_TRUE(rig.specs->events.TrySend(c.event));
    ASSERT_TRUE(rig.EventuallyLogged(c.field, before + 1));
    EXPECT_NE(testing::LineOf(rig.log.Text(), c.field).find(c.record), std::string::npos);
    // Counted just after the record is written: the next case's deltas must not see it.
    EXPECT_TRUE(
        Eventually([&] { return deltas.Delta(MetricName(kUnexpectedAsmEventCountName)) == 1; }));
  }
  // None of the malformed events got as far as the curator.
  EXPECT_EQ(rig.curator->computedCount(), 0u);
}

// Follows the unavailability mark through its effects: planning is refused, the specs are hidden
// from the sampler but kept, and ProviderAvailable undoes both.
TEST(StagerTest, TemporarilyUnavailableProviderIsNeitherPlannedNorSampled) {
  Rig rig;
  // Rows of provider 11 load as specs of host A, those of 12 as specs of host B.
  rig.summaries->seed(Row(11, "q-a", 10, 0xA1));
  rig.summaries->seed(Row(12, "q-b", 10, 0xB1));
  rig.curator->setPlan(kHostA, {{10, Proposal(10, {1}, {1})}});
  Interface& controller = rig.Start();
  rig.WaitReady();
  const std::string gauge = MetricName(kTempUnavailableGaugeName);
  ASSERT_EQ(AllSpecs(controller).size(), 2u);
  EXPECT_EQ(testing::MetricValue(gauge), 0);

  ASSERT_TRUE(rig.providers->events.TrySend({ppm::ProviderTemporarilyUnavailable, kHostA}));
  // Provider and spec events travel on separate channels with no order between them. The mark must
  // be in place before the spec event is sent, or host A might still be planned.
  rig.SyncProviders();
  EXPECT_EQ(testing::MetricValue(gauge), 1);
  testing::MetricDeltas deltas({MetricName(kQueryPlanCompuAvoidCountName).c_str()});
  ASSERT_TRUE(rig.specs->events.TrySend(SpecEvent(NEW, 1, kHostA)));
  rig.SyncSpecs();
  EXPECT_EQ(rig.LogCount("Will not compute proposals for TemporarilyUnavailable provider"), 1u);
  EXPECT_EQ(deltas.Delta(MetricName(kQueryPlanCompuAvoidCountName)), 1);
  EXPECT_EQ(rig.curator->computedCount(), 0u);
  auto sampled = AllSpecs(controller);
  // Host A's loaded spec is still held, but sampling leaves it out while the mark stands.
  ASSERT_EQ(sampled.size(), 1u);
  EXPECT_EQ(sampled.begin()->first.first, kHostB);

  ASSERT_TRUE(rig.providers->events.TrySend({ppm::ProviderAvailable, kHostA}));
  rig.SyncProviders();
  EXPECT_EQ(testing::MetricValue(gauge), 0);
  // The creation may find the loaded spec still held beside its own and plan once more.
  EXPECT_FALSE(rig.curator->computed().empty());
  EXPECT_THAT(rig.curator->computed(), ::testing::Each(kHostA));
  // The new plan replaces the loaded spec of host A, which no proposal asks for.
  ASSERT_TRUE(Eventually([&] { return rig.pool->provider->deletes().size() == 1; }));
  EXPECT_EQ(rig.pool->provider->deletes()[0], statsprovider::QueryID("q-a"));
  // Two specs remain: q-b of host B, untouched throughout, and host A's new q-1.
  ASSERT_TRUE(Eventually([&] { return AllSpecs(controller).size() == 2; }));
  EXPECT_EQ(AllSpecs(controller).count({kHostA, "q-1"}), 1u);

  // The gauge follows the controller while it lives, and reads 0 once it is gone.
  ASSERT_TRUE(rig.providers->events.TrySend({ppm::ProviderTemporarilyUnavailable, kHostB}));
  rig.SyncProviders();
  EXPECT_EQ(testing::MetricValue(gauge), 1);
  rig.Stop();
  EXPECT_EQ(testing::MetricValue(gauge), 0);
}

// Removing a provider drops its specs and rows without asking it to delete anything, and a kind
// the stager has no case for changes nothing.
TEST(StagerTest, ProviderRemovedDropsItsQueriesAndOtherKindsAreIgnored) {
  Rig rig;
  rig.summaries->seed(Row(11, "q-1", 20, 0x11));
  rig.summaries->seed(Row(11, "q-2", 30, 0x22));
  rig.summaries->seed(Row(12, "q-3", 30, 0x33));
  Interface& controller = rig.Start();
  rig.WaitReady();
  ASSERT_EQ(AllSpecs(controller).size(), 3u);

  ASSERT_TRUE(rig.providers->events.TrySend({ppm::ProviderRemoved, kHostA}));
  // Both rows of host A have to go; the one left belongs to host B.
  ASSERT_TRUE(Eventually([&] { return rig.summaries->rows().size() == 1; }));
  EXPECT_EQ(rig.summaries->rows()[0].QueryId, "q-3");
  const auto left = AllSpecs(controller);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->first.first, kHostB);
  EXPECT_TRUE(rig.pool->provider->deletes().empty());  // the provider is gone

  // By now host A has no specs, so this second removal only logs that fact.
  ASSERT_TRUE(rig.providers->events.TrySend({ppm::ProviderRemoved, kHostA}));
  // The stager's switch has no case for this kind, so it ends in the default branch.
  ASSERT_TRUE(rig.providers->events.TrySend({ppm::ProviderNewUnavailable, kHostB}));
  rig.SyncProviders();
  // One record for two removals: the first one still found two specs to drop.
  EXPECT_EQ(rig.LogCount("No query specs exist for this provider"), 1u);
  const std::string ignored = testing::LineOf(rig.log.Text(), "Ignoring provider manager event");
  EXPECT_NE(ignored.find(R"("type": 1)"), std::string::npos) << ignored;
  EXPECT_NE(ignored.find("host-b"), std::string::npos) << ignored;
  // Neither a removal nor an ignored event asks the curator for a plan.
  EXPECT_EQ(rig.curator->computedCount(), 0u);
}

TEST(StagerTest, ResourceBatchPlansEachProviderOnce) {
  Rig rig;
  rig.Start();
  rig.WaitReady();
  const std::string batches = MetricName(kFromRmSummaryName);
  // The totals are read before and after, so that observations made elsewhere in the same process
  // do not count.
  const testing::SummaryTotals before = testing::SummaryTotalsOf(batches);

  auto vm = [](const char* id) { return pcommon::RsrcId{{"VM"}, id, "moid"}; };
  // The order matters. The first event names host B but is ignored, which must not use up that
  // host's turn. Host A is then planned at vm-1 and passed over at vm-2 and vm-3; host B is
  // planned at vm-4 and passed over at vm-6.
  prm::ResourceEventList batch = {
      {prm::ResourceTempUnavailable, vm("vm-0"), kHostB},
      {prm::ResourceAvailable, vm("vm-1"), kHostA},
      {prm::ResourceAvailable, vm("vm-2"), kHostA},
      {prm::ResourceUnavailable, vm("vm-3"), kHostA},
      {prm::ResourceUnavailable, vm("vm-4"), kHostB},
      {prm::ResourceAvailable, vm("vm-6"), kHostB},
  };
  ASSERT_TRUE(rig.resources->events.TrySend(batch));
  ASSERT_TRUE(Eventually([&] { return rig.curator->computedCount() == 2; }));
  EXPECT_EQ(rig.curator->computed(), (Providers{kHostA, kHostB}));
  EXPECT_EQ(rig.LogCount("Ignoring ResourceTempUnavailable"), 1u);
  const testing::SummaryTotals after = testing::SummaryTotalsOf(batches);
  EXPECT_EQ(after.count - before.count, 1u);
  // The whole batch is one observation of value 6, the ignored and the skipped events included.
  EXPECT_EQ(after.sum - before.sum, 6);
}

TEST(StagerTest, CuratorErrorsAndBrokenProposalsStageNothingOfTheirOwn) {
  Rig rig;
  // The second proposal has an interval that newQuerySpec refuses, while the first one is good.
  rig.curator->setPlan(kHostA, {{20, Proposal(20, {1}, {1})}, {25, Proposal(25, {2}, {2})}});
  // The curator's error takes precedence over the plan set above until it is cleared.
  rig.curator->failWith(base::Error::New("Provider not available"));
  Interface& controller = rig.Start();
  rig.WaitReady();
  testing::MetricDeltas deltas({MetricName(kStagedNewCountName).c_str()});

  ASSERT_TRUE(rig.specs->events.TrySend(SpecEvent(NEW, 1, kHostA)));
  rig.SyncSpecs();
  const std::string failed =
      testing::LineOf(rig.log.Text(), "Failed to get proposals from curator");
  EXPECT_NE(failed.find("Provider not available"), std::string::npos) << failed;
  EXPECT_EQ(deltas.Delta(MetricName(kStagedNewCountName)), 0);

  // An empty error clears the failure, so the next event gets the plan.
  rig.curator->failWith({});
  ASSERT_TRUE(rig.specs->events.TrySend(SpecEvent(NEW, 1, kHostA)));
  rig.SyncSpecs();
  const std::string broken = testing::LineOf(
      rig.log.Text(), "The Query Curator is sending broken query proposals. Will ignore");
  EXPECT_NE(broken.find("Proposal contains an invalid interval"), std::string::npos) << broken;
  // The good proposal is staged although its neighbour in the same plan is broken.
  EXPECT_EQ(deltas.Delta(MetricName(kStagedNewCountName)), 1);
  ASSERT_TRUE(Eventually([&] { return AllSpecs(controller).size() == 1; }));
  EXPECT_EQ(AllSpecs(controller).begin()->second->Interval(), 20);
}

// A spec handed to the sampler counts as executing, and it is not handed out again until the
// caller resets it.
TEST(StagerTest, SamplerCallsSeeEachDueSpecOnceUntilReset) {
  Rig rig;
  rig.summaries->seed(Row(11, "q-10", 10, 0x10));
  Interface& controller = rig.Start();
  rig.WaitReady();

  // Offsets are seconds within a minute, 0 to 59, so 60 and -1 lie just outside on either side and
  // yield nothing.
  EXPECT_TRUE(controller.GetQuerySpecsAtOffset(60).empty());
  EXPECT_TRUE(controller.GetQuerySpecsAtOffset(-1).empty());
  int64_t offset = -1;
  std::shared_ptr<const QuerySpec> spec;
  // The test does not know at which second of its 10-second interval the spec is due, so it tries
  // 0 to 9 and stops at the first hit.
  for (int64_t o = 0; o < 10 && spec == nullptr; ++o) {
    auto due = controller.GetQuerySpecsAtOffset(o);
    ASSERT_LE(due.size(), 1u);
    if (!due.empty()) {
      offset = o;
      spec = due[0];
    }
  }
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->QueryID(), statsprovider::QueryID("q-10"));
  EXPECT_TRUE(spec->IsExecuting());
  EXPECT_TRUE(controller.GetQuerySpecsAtOffset(offset + 10).empty());  // still executing
  spec->ResetExecuting();
  // The next due second is 10 later, and the spec is handed out there once it has been reset.
  ASSERT_EQ(controller.GetQuerySpecsAtOffset(offset + 10).size(), 1u);
  for (int64_t o = 0; o < 60; ++o) {
    // Skips the seconds at which the spec itself falls due: for an offset of 3 these are 3, 13 and
    // so on up to 53.
    if (o % 10 != offset) {
      EXPECT_TRUE(controller.GetQuerySpecsAtOffset(o).empty()) << o;
    }
  }

  // The lookup takes provider and id together. An unknown id is not found, and neither is a known
  // id reported for the wrong host.
  controller.BrokenQueryID(kHostA, statsprovider::QueryID("q-unknown"));
  controller.BrokenQueryID(kHostB, statsprovider::QueryID("q-10"));
  const std::vector<std::string> notFound =
      testing::LinesOf(rig.log.Text(), "Broken query id not found");
  ASSERT_EQ(notFound.size(), 2u);
  EXPECT_NE(notFound[0].find(R"("query-id": "q-unknown")"), std::string::npos) << notFound[0];
  EXPECT_EQ(rig.summaries->rows().size(), 1u);
  // A report that matches no spec stages nothing, so the realizer receives no operation and the
  // row above stays.
  EXPECT_EQ(rig.LogCount("Received staged QuerySpec"), 0u);
}

// Fills the staging path exactly: one operation held by the realizer, kStagingCapacity in the
// channel, and one more that has to wait.
TEST(StagerTest, StagingWaitsForRoomUntilTheControllerEnds) {
  Rig rig;
  constexpr int kHeld = 1;
  constexpr int kQueued = static_cast<int>(kStagingCapacity);
  constexpr int kSpecs = kHeld + kQueued + 1;
  for (int i = 1; i <= kSpecs; ++i) {
    // Each row gets its own hash, since rows of the same provider and content would collapse into
    // a single spec.
    rig.summaries->seed(Row(11, "q-" + std::to_string(i), 60, static_cast<uint32_t>(i)));
  }
  rig.summaries->deleteGate.Close();
  Interface& controller = rig.Start();
  rig.WaitReady();

  // The realizer takes the first report and is held in its summary-row deletion.
  controller.BrokenQueryID(kHostA, statsprovider::QueryID("q-1"));
  // The first operation must have left the channel before the others are sent; otherwise it would
  // still take up one of the places counted below.
  ASSERT_TRUE(Eventually([&] { return rig.summaries->deleteGate.Arrived() == 1; }));
  for (int i = kHeld + 1; i <= kHeld + kQueued; ++i) {
    controller.BrokenQueryID(kHostA, statsprovider::QueryID("q-" + std::to_string(i)));
  }
  std::atomic<bool> returned{false};
  // The last report runs on its own thread because it blocks, and the test still has to cancel the
  // controller meanwhile.
  std::thread waiting([&] {
    controller.BrokenQueryID(kHostA, statsprovider::QueryID("q-" + std::to_string(kSpecs)));
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);  // the channel is full

  // The waiting call is joined while the gate is still closed. No room can have appeared by then,
  // so it returned because of the cancellation.
  rig.Cancel();
  waiting.join();
  EXPECT_TRUE(returned);
  // The realizer is still held in the row deletion and has to be released before the controller
  // can stop.
  rig.summaries->deleteGate.Open();
  rig.Stop();
  // The operation that never found room was dropped: its spec's row is still there.
  bool lastRowKept = false;
  for (const auto& row : rig.summaries->rows()) {
    lastRowKept |= row.QueryId == "q-" + std::to_string(kSpecs);
  }
  EXPECT_TRUE(lastRowKept);
  // Each of the two tasks logs its cancellation once.
  EXPECT_EQ(rig.LogCount(R"("sub-component": "query-stager")"), 1u);
  EXPECT_EQ(rig.LogCount(R"("sub-component": "query-realizer")"), 1u);
}

// Mixes sampling, broken-id reports and planning across threads. Which queries exist at a given
// moment is left open; the test asks that handed-out specs are executing and that work goes on.
TEST(StagerTest, SamplerCallsFromManyThreadsRunBesideStagingAndRealizing) {
  Rig rig;
  rig.curator->setPlan(kHostA, {{10, Proposal(10, {1}, {1})}, {20, Proposal(20, {2}, {2})}});
  rig.curator->setPlan(kHostB, {{15, Proposal(15, {3}, {3})}});
  Interface& controller = rig.Start();
  rig.WaitReady();

  std::atomic<bool> stop{false};
  std::atomic<int> handedOut{0};
  std::vector<std::thread> samplers;
  for (int t = 0; t < 8; ++t) {
    samplers.emplace_back([&, t] {
      // The threads start at different seconds, 0 to 7, and wrap from 59 to 0, so they keep
      // meeting at the same offsets from different positions.
      for (int64_t second = t; !stop; second = (second + 1) % 60) {
        for (const auto& spec : controller.GetQuerySpecsAtOffset(second)) {
          EXPECT_TRUE(spec->IsExecuting());
          ++handedOut;
          // At seconds 0, 7, 14 and so on up to 56 the query is reported broken, which has it
          // forgotten and planned again while other threads are sampling. The shared pointer keeps
          // the spec alive for the reset that follows.
          if (second % 7 == 0) controller.BrokenQueryID(spec->Provider(), spec->QueryID());
          spec->ResetExecuting();
        }
      }
    });
  }
  for (int round = 0; round < 20; ++round) {
    // Send with a deadline waits for room, unlike TrySend, since the stager may fall behind while
    // the samplers' reports keep it busy.
    ASSERT_TRUE(rig.specs->events.Send(Rig::deadline(), SpecEvent(MODIFIED, 1, kHostA)));
    ASSERT_TRUE(rig.providers->events.Send(Rig::deadline(), {ppm::ProviderGenericCounter, kHostB}));
  }
  rig.SyncSpecs();
  // More than 100 hand-outs show that specs keep being created and reset under this load.
  EXPECT_TRUE(Eventually([&] { return handedOut > 100; }));
  // The threads use the test's local variables by reference, so they are stopped and joined before
  // those go out of scope.
  stop = true;
  for (std::thread& s : samplers) s.join();
}

}  // namespace
}  // namespace peldor::qcontroller
