// The realizer over a fake provider pool and a summary store in memory: creations, their
// retries, deletions, broken query ids and the summary rows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "introspect/telemetry.h"
#include "qcontroller/controller.h"
#include "qcontroller/controller_fakes_test_util.h"
#include "qcontroller/telemetry.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::qcontroller {
namespace {

using namespace testfakes;
using acqspecmgr::acqspecevent::NEW;
using testing::Eventually;

// Each test gets a fresh rig. Provider answers are queued and gates closed before start(), because
// the realizer can reach the fake provider as soon as the first event is sent. Tests then send an
// event and wait with Eventually, since planning and creation run in the controller's own tasks.
class RealizerTest : public ::testing::Test {
 protected:
  // Starts the controller with host A's plan of one 20-second query.
  Interface& start() {
    // The plan is set before the controller starts, so that the first event already finds it.
    rig_.curator->setPlan(kHostA, {{20, Proposal(20, {7}, {1})}});
    Interface& controller = rig_.Start();
    rig_.WaitReady();
    return controller;
  }
  // A failed ASSERT in this helper leaves only the helper, so the test body still goes on to its
  // own waits.
  void newSpecForHostA() { ASSERT_TRUE(rig_.specs->events.TrySend(SpecEvent(NEW, 1, kHostA))); }
  // Lets the retry wait that follows the `n`th record `what` ring.
  void ringRetryWait(std::string_view what, std::size_t n) {
    // The three steps keep this order: the record shows that the attempt failed, the pending alarm
    // shows that the wait has begun, and only then does the clock move. Moving it earlier would
    // spend the time before the wait existed, and the retry would never come.
    ASSERT_TRUE(rig_.EventuallyLogged(what, n));
    rig_.clock.BlockUntilPending(1);
    rig_.clock.Advance(kRetryWait);
  }

  Rig rig_;
};

// These failures concern the provider as a whole, not one query. They become hints for the
// provider manager, and a new attempt needs a new event.
TEST_F(RealizerTest, SystemicCreateFailureHintsTheProviderManagerAndIsNotRetried) {
  // One failure is queued per code, so the three attempts below meet the three codes.
  for (const std::string_view code :
       {statsprovider::HttpTransportLayerError, statsprovider::ServiceNotAvailable,
        statsprovider::DwixUnauthenticated}) {
    rig_.pool->provider->queueCreate({{}, ProviderError(std::string(code))});
  }
  start();
  testing::MetricDeltas deltas({MetricName(kProviderRPCErrorCountName).c_str(),
                                MetricName(kPotentialCreateRetryCountName).c_str()});
  // The next event is sent only after the hint of the previous one has arrived, so every attempt
  // is known to have failed before another starts.
  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    newSpecForHostA();
    ASSERT_TRUE(Eventually([&] { return rig_.providers->hints().size() == attempt; }));
  }
  EXPECT_EQ(rig_.providers->hints(), (std::vector<pcommon::RsrcId>{kHostA, kHostA, kHostA}));
  const std::string line = testing::LineOf(
      rig_.log.Text(),
      "There was a problem with provider availability or our authentication with it");
  EXPECT_NE(line.find("Http Transport layer error"), std::string::npos) << line;
  // The query id is empty in the record because the creation failed before the provider gave one.
  EXPECT_NE(line.find(R"("query_spec": "[query-id: ] [interval: 20])"), std::string::npos) << line;
  EXPECT_EQ(rig_.LogCount("Could not create stats query in provider"), 3u);
  EXPECT_EQ(deltas.Delta(MetricName(kProviderRPCErrorCountName)), 3);
  EXPECT_EQ(deltas.Delta(MetricName(kPotentialCreateRetryCountName)), 0);
  // With no alarm pending, no retry wait has been set. The three plans below are likewise one per
  // event, with none added by a tingle.
  EXPECT_EQ(rig_.clock.PendingAlarms(), 0u);
  EXPECT_EQ(rig_.curator->computedCount(), 3u);
  EXPECT_TRUE(rig_.summaries->rows().empty());
}

TEST_F(RealizerTest, AQueryReplacedWhileBeingCreatedIsDeletedOnceBothAreCreated) {
  // The closed gate holds creations inside the provider call, and Arrived() tells how many have
  // got that far.
  rig_.pool->provider->createGate.Close();
  Interface& controller = start();
  newSpecForHostA();
  ASSERT_TRUE(Eventually([&] { return rig_.pool->provider->createGate.Arrived() == 1; }));
  // A second spec changes host A's plan while the first plan's query is still being created.
  rig_.curator->setPlan(kHostA, {{20, Proposal(20, {7, 8}, {1, 2})}});
  ASSERT_TRUE(rig_.specs->events.TrySend(SpecEvent(NEW, 2, kHostA)));
  // The second creation arrives while the first is still held, so the realizer must run creations
  // side by side.
  ASSERT_TRUE(Eventually([&] { return rig_.pool->provider->createGate.Arrived() == 2; }));
  // Opening the gate releases both, and either may finish first. The checks below therefore
  // compare ids with the kept spec instead of naming them.
  rig_.pool->provider->createGate.Open();

  // Both creations may see the other and ask for a plan, so the stale query may be deleted twice.
  ASSERT_TRUE(Eventually([&] { return !rig_.pool->provider->deletes().empty(); }));
  ASSERT_TRUE(Eventually([&] { return rig_.summaries->rows().size() == 1; }));
  const auto all = AllSpecs(controller);
  ASSERT_EQ(all.size(), 1u);
  const QuerySpec& kept = *all.begin()->second;
  // The first proposal was built from {7} and {1}, the second from {7, 8} and {1, 2}. Two counter
  // instances show that the second plan's query is the one that stayed.
  EXPECT_EQ(kept.CounterInstances().size(), 2u);
  for (const statsprovider::QueryID& deleted : rig_.pool->provider->deletes()) {
    EXPECT_NE(deleted, kept.QueryID());
  }
  EXPECT_EQ(rig_.summaries->rows()[0].QueryId, kept.QueryID().str());
}

// Equal content is settled when a creation ends: the first one stored stays, and the later one is
// deleted in the provider again.
TEST_F(RealizerTest, AnEqualQueryCreatedSecondIsDeletedAndHasNoRow) {
  rig_.pool->provider->createGate.Close();
  Interface& controller = start();
  // Two plans of the same query, both computed before either creation ended.
  newSpecForHostA();
  ASSERT_TRUE(Eventually([&] { return rig_.pool->provider->createGate.Arrived() == 1; }));
  // The collection holds nothing while the first creation waits at the gate, so the stager finds
  // no equal spec and stages the same query a second time.
  ASSERT_TRUE(rig_.specs->events.TrySend(SpecEvent(NEW, 1, kHostA)));
  ASSERT_TRUE(Eventually([&] { return rig_.pool->provider->createGate.Arrived() == 2; }));
  rig_.pool->provider->createGate.Open();

  ASSERT_TRUE(Eventually([&] { return rig_.pool->provider->deletes().size() == 1; }));
  ASSERT_TRUE(Eventually([&] { return rig_.summaries->rows().size() == 1; }));
  const auto all = AllSpecs(controller);
  ASSERT_EQ(all.size(), 1u);
  const statsprovider::QueryID kept = all.begin()->second->QueryID();
  // Which of the two ids survives depends on the creation that ended first, so the test asks only
  // that the deleted one is not the kept one.
  EXPECT_NE(rig_.pool->provider->deletes()[0], kept);
  EXPECT_EQ(rig_.summaries->rows()[0].QueryId, kept.str());
}

// An error outside the systemic codes is retried after a wait by sending a tingle. The stager then
// computes the provider's plan again and stages what is still missing, so a retry follows the
// current plan, not the one that failed.
TEST_F(RealizerTest, OtherCreateFailuresAreRetriedThroughANewPlan) {
  // Two failures are queued and nothing after them, so the third creation gets the fake's ordinary
  // successful answer.
  rig_.pool->provider->queueCreate({{}, ProviderError("com.tuvora.stats.noRoom", true)});
  rig_.pool->provider->queueCreate({{}, ProviderError("com.tuvora.stats.noRoom", true)});
  Interface& controller = start();
  testing::MetricDeltas deltas({MetricName(kPotentialCreateRetryCountName).c_str(),
                                MetricName(kCreateSpecOkCountName).c_str()});
  newSpecForHostA();

  // Each call lets one wait end: failure 1 leads to creation 2, failure 2 leads to creation 3.
  ringRetryWait("Retrying creation of stats query in the provider", 1);
  ringRetryWait("Retrying creation of stats query in the provider", 2);
  ASSERT_TRUE(Eventually([&] { return rig_.summaries->rows().size() == 1; }));
  EXPECT_EQ(rig_.pool->provider->creates().size(), 3u);
  EXPECT_EQ(rig_.curator->computedCount(), 3u);  // the event, then one tingle per failure
  // The second retry is counted after its tingle, which may already have brought the creation.
  EXPECT_TRUE(
      Eventually([&] { return deltas.Delta(MetricName(kPotentialCreateRetryCountName)) == 2; }));
  EXPECT_EQ(deltas.Delta(MetricName(kCreateSpecOkCountName)), 1);
  const auto all = AllSpecs(controller);
  ASSERT_EQ(all.size(), 1u);
  // The fake's ids count failed calls too: the third creation gets q-3 although the first two
  // returned no id.
  EXPECT_EQ(all.begin()->second->QueryID(), statsprovider::QueryID("q-3"));
  EXPECT_EQ(rig_.summaries->rows()[0].QueryId, "q-3");
}

// The spec and its row are dropped whatever the provider answers, and the provider's own deletion
// gets one more try after a wait.
TEST_F(RealizerTest, DeleteIsAttemptedTwiceAfterTheSpecAndItsRowAreGone) {
  // The loaded row becomes a spec of host A whose hash matches no proposal in the plan, which
  // makes it unwanted at the first planning.
  rig_.summaries->seed(Row(11, "q-old", 30, 0xDEAD));
  rig_.pool->provider->queueDelete(base::Error::New("no answer"));
  rig_.pool->provider->queueDelete(base::Error::New("no answer again"));
  Interface& controller = start();
  testing::MetricDeltas deltas({MetricName(kProviderRPCErrorCountName).c_str(),
                                MetricName(kProviderRPCRetryLiteCountName).c_str()});
  newSpecForHostA();  // the plan no longer asks for the loaded query
  // The creation's call, bounded on the fake clock too, must be over before the time moves.
  ASSERT_TRUE(Eventually([&] {
    const auto rows = rig_.summaries->rows();
    return rows.size() == 1 && rows[0].QueryId == "q-1";
  }));
  // Only one wait is rung, because the second failure is the last: its record is awaited without
  // moving the clock again.
  ringRetryWait("Could not delete query in provider", 1);
  ASSERT_TRUE(rig_.EventuallyLogged("Could not delete query in provider", 2));
  EXPECT_EQ(rig_.pool->provider->deletes(),
            (std::vector<statsprovider::QueryID>{statsprovider::QueryID("q-old"),
                                                 statsprovider::QueryID("q-old")}));
  // Counted just after the second record is written.
  EXPECT_TRUE(
      Eventually([&] { return deltas.Delta(MetricName(kProviderRPCErrorCountName)) == 2; }));
  // Two failed calls count as two errors but as one retry, since the first call is not a retry.
  EXPECT_EQ(deltas.Delta(MetricName(kProviderRPCRetryLiteCountName)), 1);
  ASSERT_TRUE(Eventually([&] { return AllSpecs(controller).size() == 1; }));
  EXPECT_EQ(AllSpecs(controller).count({kHostA, "q-old"}), 0u);
  for (const auto& row : rig_.summaries->rows()) EXPECT_NE(row.QueryId, "q-old");
}

// A broken id is forgotten here without a deletion in the provider, and a tingle then has the
// stager plan the provider again.
TEST_F(RealizerTest, BrokenQueryIDForgetsTheQueryAndPlansItAnew) {
  rig_.summaries->seed(Row(11, "q-7", 20, 0x77));
  Interface& controller = start();
  testing::MetricDeltas deltas({MetricName(kBrokenQueryIDCountName).c_str()});

  controller.BrokenQueryID(kHostA, statsprovider::QueryID("q-7"));
  // The tingle plans host A again; finding no spec of that content, the stager stages one.
  ASSERT_TRUE(Eventually([&] { return rig_.pool->provider->creates().size() == 1; }));
  ASSERT_TRUE(Eventually([&] { return rig_.summaries->rows().size() == 1; }));
  EXPECT_EQ(rig_.summaries->rows()[0].QueryId, "q-1");
  EXPECT_EQ(deltas.Delta(MetricName(kBrokenQueryIDCountName)), 1);
  EXPECT_TRUE(rig_.pool->provider->deletes().empty());
  // No event was sent, so this single plan can come only from the tingle.
  EXPECT_EQ(rig_.curator->computed(), std::vector<pcommon::RsrcId>{kHostA});
  EXPECT_EQ(rig_.LogCount("Sent tingle"), 1u);
  ASSERT_TRUE(Eventually([&] { return AllSpecs(controller).size() == 1; }));
  EXPECT_EQ(AllSpecs(controller).count({kHostA, "q-1"}), 1u);
}

// The operation ends before any creation is asked for, so it leaves neither a spec nor a row
// behind.
TEST_F(RealizerTest, MissingProxyEndsTheOperation) {
  rig_.pool->failGets(base::Error::New("There is no factory for requested resource type"));
  Interface& controller = start();
  newSpecForHostA();
  ASSERT_TRUE(rig_.EventuallyLogged("Could not get a provider proxy."));
  const std::string line = testing::LineOf(rig_.log.Text(), "Could not get a provider proxy.");
  EXPECT_NE(line.find(R"("provider-idvalue": "host-a")"), std::string::npos) << line;
  EXPECT_NE(line.find("There is no factory"), std::string::npos) << line;
  EXPECT_TRUE(AllSpecs(controller).empty());
  EXPECT_TRUE(rig_.summaries->rows().empty());
}

// The spec enters the collection independently of its row, so a store that refuses writes does not
// stop the query from being sampled.
TEST_F(RealizerTest, FailedSummaryWriteLeavesTheSpecInPlace) {
  rig_.summaries->failWrites(base::Error::New("disk full"));
  Interface& controller = start();
  testing::MetricDeltas deltas({MetricName(kSummaryRWErrorCountName).c_str()});
  newSpecForHostA();
  ASSERT_TRUE(rig_.EventuallyLogged("Error upserting query spec into summary table"));
  EXPECT_NE(testing::LineOf(rig_.log.Text(), "Error upserting query spec").find("disk full"),
            std::string::npos);
  // Counted just after the record is written.
  EXPECT_TRUE(Eventually([&] { return deltas.Delta(MetricName(kSummaryRWErrorCountName)) == 1; }));
  EXPECT_EQ(AllSpecs(controller).size(), 1u);
}

TEST_F(RealizerTest, RowsOfUnknownProvidersAreLeftOutAndLeftInTheStore) {
  rig_.summaries->seed(Row(11, "q-a", 20, 0xA));
  rig_.summaries->seed(Row(99, "q-gone", 20, 0xB));
  rig_.summaries->seed(Row(11, "q-twin", 20, 0xA));  // same provider and content: not added
  // The plan is empty and no event is sent, so the specs seen below come from the loaded rows
  // alone.
  rig_.curator->setPlan(kHostA, {});
  Interface& controller = rig_.Start();
  rig_.WaitReady();
  const auto all = AllSpecs(controller);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->first, std::make_pair(kHostA, std::string("q-a")));
  EXPECT_TRUE(all.begin()->second->IsSummarized());
  EXPECT_EQ(all.begin()->second->Hash(), 0xAu);
  // Loading removes no row, neither that of the unknown provider nor the twin's.
  EXPECT_EQ(rig_.summaries->rows().size(), 3u);
  const std::string loaded = testing::LineOf(rig_.log.Text(), "Finished loading query summaries");
  // The logged number counts the rows read, 3, and not the one spec kept.
  EXPECT_NE(loaded.find(R"("num-summaries": 3)"), std::string::npos) << loaded;
}

// A failed read of the summaries reaches the configured action once, and the controller still
// becomes ready, since WaitReady returns.
TEST(RealizerStartTest, UnreadableSummariesPanicIntoTheConfiguredAction) {
  Rig rig;
  int panics = 0;
  rig.config.ActionOnPanic = [&] { ++panics; };
  rig.summaries->selectError = base::Error::New("relation does not exist");
  rig.Start();
  rig.WaitReady();
  EXPECT_EQ(panics, 1);
  EXPECT_EQ(rig.LogCount("Finished loading query summaries"), 0u);
}

TEST(RealizerStartTest, ConfigurationIsChecked) {
  Rig rig;
  rig.config.SummaryRW = nullptr;
  // The exception is caught by hand because its text is checked too, which EXPECT_THROW does not
  // do.
  try {
    rig.Start();
    ADD_FAILURE() << "started without a summary store";
  } catch (const base::Panic& p) {
    EXPECT_STREQ(p.what(),
                 "Error: Arguments cannot be nil, interface implementations cannot be nil");
  }
  // A rig of its own keeps the missing store above from being the reason for this panic.
  Rig negative;
  negative.config.ExternalOpTimeout = -std::chrono::seconds(1);
  EXPECT_THROW(negative.Start(), base::Panic);
}

}  // namespace
}  // namespace peldor::qcontroller
