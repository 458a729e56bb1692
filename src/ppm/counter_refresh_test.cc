/*
 * Drives the counter refresh through a manager whose provider pool is faked: each test sets what a
 * host answers, moves the fake clock until the host has been listed, then checks events, stored
 * rows, metrics and the numbers the host was asked from. Those numbers tell whether the previous
 * listing was committed, because a repeated number means it was not. Listings run on other
 * threads, and a listing that has ended in the pool may still be on its way into the store, so
 * several checks wait for their result.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cache/sqlite_error.h"
#include "ppm/listing_pool_test_util.h"
#include "ppm/ppm_test_util.h"

namespace peldor::ppm {
namespace {

// SQLite's "database is locked" when another writer holds the file.
constexpr int kSqliteBusy = 5;

statsprovider::ListResult Listing(int64_t lastUpdated,
                                  std::vector<statsprovider::StatsCounter> registered,
                                  std::vector<statsprovider::CID> unregistered = {}) {
  statsprovider::ListResult r;
  r.LastUpdated = lastUpdated;
  r.Registered = std::move(registered);
  r.Unregistered = std::move(unregistered);
  return r;
}

// A counter the store refuses as bad input: more schema levels than a counter may have.
statsprovider::StatsCounter TooDeep(const std::string& cid) {
  // The counter is sound apart from its 50 extra levels, so their number is what gets it refused.
  statsprovider::StatsCounter c = Counter(cid, {1});
  for (int i = 0; i < 50; ++i) {
    c.RsrcIDSchema.push_back(testing::SchemaLevel("l" + std::to_string(i), "NIC", "@self"));
  }
  return c;
}

// Providers are seeded before the manager starts, which keeps the provider refresh from waking the
// counter refresh; the test then decides with the clock when a cycle runs. The hour-long provider
// period keeps further provider refreshes out of the way.
class CounterRefreshTest : public PpmTest {
 protected:
  CounterRefreshTest() {
    config_.ProviderPool = pool_;
    config_.ProviderPeriod = 3600s;
    config_.CounterPeriod = 60s;
  }

  // Stores the hosts as providers and lists them in the inventory, starts the manager and waits
  // for its first provider refresh, which finds nothing new: cycles come with the period only.
  void StartWith(const std::vector<std::string>& moids) {
    std::vector<slthelper::Host> hosts;
    for (const std::string& moid : moids) {
      hosts.push_back(MakeHost(moid, 1));
      // The row id is kept for StoredCids, which must therefore be asked about hosts given to
      // StartWith.
      dbids_[moid] = Seed(hosts.back());
    }
    inventory_->SetHosts(hosts);
    StartManager();
    ASSERT_TRUE(Eventually([&] { return RefreshesDone() == 1; }));
  }

  // Runs the clock until `moid` has been listed `n` times and its last listing came back.
  void ListedTimes(const std::string& moid, std::size_t n) {
    ASSERT_TRUE(RunClockUntil(
        [&] { return pool_->Sinces(moid).size() >= n && pool_->Ended() >= static_cast<int>(n); }));
  }

  std::optional<Event> NextCounterEvent() {
    std::optional<Event> e = NextEvent();
    EXPECT_TRUE(e.has_value());
    if (e) {
      EXPECT_EQ(e->Type(), ProviderGenericCounter);
    }
    return e;
  }

  // Returns -1 for a host without a row, which differs from the 0 of a host that was never
  // committed.
  int64_t StoredSn(const std::string& moid) {
    for (const dbs::Provider& row : Rows()) {
      if (row.RsrcId == HostId(moid)) return row.TrackingSn;
    }
    return -1;
  }

  std::vector<std::string> StoredCids(const std::string& moid) {
    auto [counters, err] = state_->SelectCounters(false, dbids_[moid], "", 0);
    EXPECT_FALSE(err) << err.Text();
    std::vector<std::string> cids;
    for (const dbs::Counter& c : counters) cids.push_back(c.CID.str());
    // Sorted, so that tests can compare with a fixed list whatever order the store returns.
    std::sort(cids.begin(), cids.end());
    return cids;
  }

  // Every stored edition of `cid` resolves through the manager's counter-handle view.
  void ExpectHandlesResolve(const std::string& cid) {
    auto [handles, err] = state_->SelectCidMids(cid, "", {});
    ASSERT_FALSE(err) << err.Text();
    // Without this check a counter with no editions would pass, as the loop would have nothing to
    // test.
    ASSERT_FALSE(handles.empty()) << cid;
    for (const auto& [handle, cidMid] : handles) {
      CidMidFromChandle got = handles_.counterMetadata->GetCidMidFromChandle(handle);
      EXPECT_TRUE(got.found) << cid;
      EXPECT_EQ(got.cid.str(), cid);
      EXPECT_EQ(got.mid, cidMid.MID);
    }
  }

  std::shared_ptr<ListingPool> pool_ = std::make_shared<ListingPool>();
  std::map<std::string, dbs::DbID> dbids_;
};

// The answer is numbered 7 but holds no change, so the lister returns before the event and the
// commit. The second listing therefore asks from 0 again, and the stored number, refresh time and
// first-refresh signal stay untouched.
TEST_F(CounterRefreshTest, AListingWithoutChangesKeepsTheProviderDue) {
  pool_->AnswerWith("h1", Listing(7, {}));
  StartWith({"h1"});
  ListedTimes("h1", 2);
  EXPECT_EQ(pool_->Sinces("h1"), (std::vector<int64_t>{0, 0}));
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(StoredSn("h1"), 0);
  EXPECT_EQ(handles_.manager->GetByRsrcID(HostId("h1"))->lastCounterRefresh, base::Time{});
  EXPECT_FALSE(handles_.join.atLeastOneProviderRefreshedOK.IsClosed());
  EXPECT_TRUE(Logged("Processing unregistered counters list"));
}

TEST_F(CounterRefreshTest, UnregisteredCountersLeaveOnlyWhenTheProviderHoldsThem) {
  pool_->AnswerWith("h1", Listing(5, {Counter("c1", {1}), Counter("c2", {1, 2})}));
  StartWith({"h1"});
  ASSERT_TRUE(RunClockUntil([&] { return !pool_->Calls().empty(); }));
  ASSERT_TRUE(NextCounterEvent());
  // The event is sent before the number is committed, so the event alone does not show that 5 has
  // been stored.
  ASSERT_TRUE(handles_.join.atLeastOneProviderRefreshedOK.Wait(Deadline()));
  EXPECT_EQ(StoredSn("h1"), 5);
  EXPECT_EQ(StoredCids("h1"), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(handles_.manager->GetByRsrcID(HostId("h1"))->trackingSn, 5);

  // Metrics may already hold counts from earlier tests, so the test compares differences.
  const double removed = Metric("ppm:unregistered_counter_count");
  const double unknown = Metric("ppm:unknown_unreg_cid_count");
  // One known and one unknown id: removing c1 is a change, so the number moves from 5 to 6, while
  // ghost is just counted and logged.
  pool_->AnswerWith("h1", Listing(6, {}, {"c1", "ghost"}));
  ListedTimes("h1", 2);
  ASSERT_TRUE(NextCounterEvent());
  EXPECT_EQ(pool_->Sinces("h1"), (std::vector<int64_t>{0, 5}));
  EXPECT_EQ(StoredCids("h1"), (std::vector<std::string>{"c2"}));
  EXPECT_EQ(Metric("ppm:unregistered_counter_count"), removed + 1);
  EXPECT_EQ(Metric("ppm:unknown_unreg_cid_count"), unknown + 1);
  EXPECT_TRUE(Logged("Unknown unregistered CID"));
  EXPECT_TRUE(Logged("\"CID\": \"ghost\""));
  ASSERT_TRUE(Eventually([&] { return StoredSn("h1") == 6; }));

  // Only unknown ids: nothing changed, nothing announced, the number stays.
  pool_->AnswerWith("h1", Listing(8, {}, {"ghost"}));
  // Four listings in total, not three: the number the fourth asks from shows that the third left
  // it at 6 although its answer was numbered 8.
  ListedTimes("h1", 4);
  EXPECT_EQ(pool_->Sinces("h1"), (std::vector<int64_t>{0, 5, 6, 6}));
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(StoredSn("h1"), 6);
}

TEST_F(CounterRefreshTest, RefusedCountersAreSkippedAndTheNumberAdvances) {
  const double refused = Metric("ppm:persistence_error_count");
  const double upserted = Metric("ppm:upserted_counter_count");
  // Of the four counters b has too many levels and c a unit the store refuses. Neither failure may
  // pass, so both are skipped, a and d are stored, and the number still moves to 11.
  pool_->AnswerWith("h1", Listing(11, {Counter("a", {1}), TooDeep("b"), Counter("c", {1}, "PARSEC"),
                                       Counter("d", {1, 2})}));
  StartWith({"h1"});
  ASSERT_TRUE(RunClockUntil([&] { return !pool_->Calls().empty(); }));
  ASSERT_TRUE(NextCounterEvent());
  ASSERT_TRUE(Eventually([&] { return StoredSn("h1") == 11; }));
  EXPECT_EQ(StoredCids("h1"), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(Metric("ppm:persistence_error_count"), refused + 2);
  EXPECT_EQ(Metric("ppm:upserted_counter_count"), upserted + 2);
  EXPECT_EQ(Occurrences(log_.Text(), "Could not upsert counter."), 2);
  ExpectHandlesResolve("a");
  ExpectHandlesResolve("d");
  // The listing was announced once, not once per stored counter.
  EXPECT_TRUE(Drain().empty());
}

// The injected failure hits the upsert of a, while b is stored. That sets both flags in the
// lister: the change is announced, but the number and the refresh time are not committed.
TEST_F(CounterRefreshTest, AStoreFailureThatMayPassHoldsTheNumberBack) {
  pool_->AnswerWith("h1", Listing(4, {Counter("a", {1}), Counter("b", {1})}));
  gate_->Fail("UpsertStatsCounter", cache::newSqliteError(cache::kCodeCouldNotExecQuery,
                                                          cache::newSqliteDriverError(
                                                              kSqliteBusy, "database is locked")));
  StartWith({"h1"});
  ASSERT_TRUE(RunClockUntil([&] { return !pool_->Calls().empty(); }));
  ASSERT_TRUE(NextCounterEvent());
  ASSERT_TRUE(Eventually([&] { return Logged("A store failure kept counters out"); }));
  EXPECT_EQ(StoredCids("h1"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(StoredSn("h1"), 0);
  const std::optional<Provider> held = handles_.manager->GetByRsrcID(HostId("h1"));
  EXPECT_EQ(held->trackingSn, 0);
  // The refresh time stays unset too, so the provider is due at the next cycle without waiting out
  // a period since this listing.
  EXPECT_EQ(held->lastCounterRefresh, base::Time{});
  EXPECT_FALSE(handles_.join.atLeastOneProviderRefreshedOK.IsClosed());

  // The next cycle asks from the old number again and stores what was missing.
  ListedTimes("h1", 2);
  ASSERT_TRUE(NextCounterEvent());
  ASSERT_TRUE(Eventually([&] { return StoredSn("h1") == 4; }));
  // Both listings asked from 0, so the second brought a and b again; b is found in the store and
  // is still there just once.
  EXPECT_EQ(pool_->Sinces("h1"), (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(StoredCids("h1"), (std::vector<std::string>{"a", "b"}));
  ExpectHandlesResolve("a");
  EXPECT_TRUE(handles_.join.atLeastOneProviderRefreshedOK.Wait(Deadline()));
}

// Listings are held open so that h1 keeps its refreshing mark across a whole period, while the
// hint takes h2 out before the clock first moves.
TEST_F(CounterRefreshTest, UnavailableAndBusyProvidersAreNotChosen) {
  pool_->Hold();
  StartWith({"h1", "h2"});
  handles_.manager->ProviderUnavailableHint(HostId("h2"));
  ASSERT_TRUE(RunClockUntil([&] { return pool_->Running() == 1; }));
  // h1 is still being listed and h2 is temporarily unavailable: the next cycle finds nobody.
  ASSERT_TRUE(RunClockUntil(
      [&] { return Logged("No relevant providers to counter-refresh this cycle."); }));
  ASSERT_EQ(pool_->Calls().size(), 1u);
  EXPECT_EQ(pool_->Calls()[0].provider, "h1");

  // The availability event makes h2 eligible again. It is asked from 0, as it had not been listed
  // before.
  Feed({pcommon::NewTrackerEvent(pcommon::TEventAvailable, HostId("h2"), true, std::nullopt,
                                 std::nullopt)});
  pool_->ReleaseAll();
  ListedTimes("h2", 1);
  EXPECT_EQ(pool_->Sinces("h2"), (std::vector<int64_t>{0}));
}

TEST_F(CounterRefreshTest, ABurstOfListingsAnnouncesEveryHostOnASmallChannel) {
  constexpr int kHosts = 40;
  std::vector<std::string> moids;
  for (int i = 1; i <= kHosts; ++i) {
    moids.push_back("h" + std::to_string(i));
    // Numbers start at 1, so a stored number above 0 proves that the host's listing was committed.
    // The hosts share three counter ids between them: c0, c1 and c2.
    pool_->AnswerWith(moids.back(), Listing(i, {Counter("c" + std::to_string(i % 3), {1})}));
  }
  StartWith(moids);
  // Nobody reads this channel while every host's catalogue is stored.
  base::Chan<Event> small = *handles_.manager->CreateEventChannel(2);
  const double dropped = Metric("ppm:events_dropped_count");
  ASSERT_TRUE(RunClockUntil([&] { return pool_->Ended() >= kHosts; }));
  ASSERT_TRUE(Eventually([&] {
    return std::all_of(moids.begin(), moids.end(),
                       [&](const std::string& m) { return StoredSn(m) > 0; });
  }));
  // The channel holds 2 of the 40 announcements, so at least 38 must have been counted as dropped.
  EXPECT_GE(Metric("ppm:events_dropped_count"), dropped + kHosts - 2);

  std::set<std::string> announced;
  // Despite the drops, every host must still be announced once the channel is read. A set is used
  // because a host announced twice must count once; each receive may take up to 10 s.
  while (announced.size() < moids.size()) {
    base::RecvResult<Event> e =
        small.Recv(base::WithTimeout(base::Context::Background(), 10s).first);
    ASSERT_TRUE(e.ok()) << announced.size() << " of " << kHosts << " hosts announced";
    EXPECT_EQ(e.item->Type(), ProviderGenericCounter);
    announced.insert(e.item->RsrcID().IdValue);
  }
}

// The host is not seeded, so the first provider refresh finds it new and signals the counter
// refresh. Its answer is set before the manager starts because the cycle can begin at once.
TEST_F(CounterRefreshTest, NewProvidersWakeTheCounterRefresh) {
  inventory_->SetHosts({MakeHost("h1", 1)});
  pool_->AnswerWith("h1", Listing(3, {Counter("a", {1})}));
  StartManager();
  // No clock movement: the provider refresh's signal alone starts the cycle.
  ASSERT_TRUE(handles_.join.atLeastOneProviderRefreshedOK.Wait(Deadline()));
  EXPECT_TRUE(Logged("Woken up by provider refresher"));
  EXPECT_TRUE(Logged("Signaled to counter refresher"));
  EXPECT_EQ(pool_->Sinces("h1"), (std::vector<int64_t>{0}));
}

}  // namespace
}  // namespace peldor::ppm
