/*
 * Exercises mixed mode against the PostgreSQL test databases and a real SQLite cache. Gates in
 * front of the stores count calls, make chosen ones fail or hold them, which lets a test fix the
 * order of events between threads instead of sleeping. Most checks read the same records three
 * ways: through the mode, straight from the cache and straight from PostgreSQL. A test calls Seed
 * before StartMode when the initial fill should have rows to copy.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dataaccessmgr/mixedmode/logger.h"
#include "dataaccessmgr/mixedmode/mixed_mode.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dbs/dbpq/dbpq_error.h"
#include "plogger/log_capture.h"
#include "plogger/write_syncer.h"
#include "testing/feature_switches.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

using dbs::DbID;
using mixedtest::Endpoint;
using mixedtest::Has;
using mixedtest::LineOf;
using mixedtest::Set;
using mixedtest::Spec;

// Returns once a writer holds or waits for `l` (readers are then held back).
void WaitForWriter(base::RwLock& l) {
  // A read lock that is granted is given back at once, so the probe does not itself keep the
  // writer out for long. The loop has no time limit: it spins until a writer turns up.
  while (l.TryRLock()) {
    l.RUnlock();
    std::this_thread::yield();
  }
}

class MixedModePg : public ::testing::Test {
 protected:
  // The rig is built only after the check for PostgreSQL, because its constructor already deletes
  // rows from the core tables. That is why it sits in an optional.
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
  }

  // Endpoints of two users (the first with credentials), three specs (the first linking both
  // endpoints) and two counter sets, stored in PostgreSQL only.
  void Seed() {
    dbs::CoreDB& db = *rig_->OpenStores().coredb;
    dbs::EndpointSpec a = Endpoint("https://a.example:9443", true);
    dbs::EndpointSpec b = Endpoint("https://b.example:9443");
    // The insert writes the new id into the record. The copies kept in the fixture and the link
    // set below are taken after it for that reason.
    ASSERT_FALSE(db.InsertEndpointSpec("alice", a).err);
    ASSERT_FALSE(db.InsertEndpointSpec("bob", b).err);
    endpointA_ = a;
    endpointB_ = b;
    std::vector<dbs::AcqSpec> specs{Spec("cpu.usage", "alice", std::set<DbID>{a.Id, b.Id}),
                                    Spec("mem.usage", "alice"), Spec("net.usage", "bob")};
    for (dbs::AcqSpec& s : specs) ASSERT_FALSE(db.InsertAcqSpec(s).err);
    // The sets are taken by value because the insert needs a record it can modify, and the
    // elements of a braced list are const.
    for (dbs::CounterSet set : {Set({"cpu.usage", "mem.usage"}), Set({"disk.read"})}) {
      ASSERT_FALSE(db.InsertCounterSet(set).err);
    }
  }

  // Goes through the mode, and so through its locks and gates. Pg() below reaches the store
  // directly, so its reads neither wait on a group lock nor count at `pgGate`.
  dataaccess::CoreDataAccessInterface& Core() { return *rig_->mode.core; }
  dbs::CoreDB& Pg() { return *rig_->OpenStores().coredb; }

  // Declared before the rig, so it is in place before the rig is built and is undone only after
  // the rig is gone.
  testing::FeatureSwitches links_{true};
  std::optional<mixedtest::Rig> rig_;
  dbs::EndpointSpec endpointA_;
  dbs::EndpointSpec endpointB_;
};

TEST_F(MixedModePg, StartFillsTheCacheWithThePostgresRowsUnderTheirIds) {
  Seed();
  // The counters belong to the process-wide registry and keep their values between tests, so tests
  // compare against a value read beforehand rather than against zero.
  const double specSyncs = mixedtest::AcqSpecSyncs();
  const double setSyncs = mixedtest::CounterSetSyncs();
  plogger::LogCapture logs(Loggers());
  rig_->StartMode();

  auto [pgRead, e1] = Pg().GetAcqSpecs();
  auto [cachedSpecs, e2] = rig_->cache->GetAcqSpecs();
  ASSERT_FALSE(e1 || e2);
  // Two of the three seeded specs have no endpoints. PostgreSQL returns an empty link set for them
  // and the cache none, which would make equal specs compare unequal.
  const std::vector<dbs::AcqSpec> pgSpecs = mixedtest::InCacheForm(pgRead);
  ASSERT_EQ(pgSpecs.size(), 3u);
  EXPECT_EQ(cachedSpecs, pgSpecs);
  ASSERT_TRUE(cachedSpecs[0].EndpointSpecIDs.has_value());
  EXPECT_EQ(cachedSpecs[0].EndpointSpecIDs->size(), 2u);
  EXPECT_EQ(rig_->cache->GetEndpointSpecs().value, Pg().GetEndpointSpecs().value);
  auto [pgSets, e3] = Pg().GetCounterSets();
  ASSERT_EQ(pgSets.size(), 2u);
  EXPECT_EQ(rig_->cache->GetCounterSets().value, pgSets);
  EXPECT_EQ(mixedtest::AcqSpecSyncs(), specSyncs + 1);
  EXPECT_EQ(mixedtest::CounterSetSyncs(), setSyncs + 1);

  // The links refer to endpoints, so the endpoints are expected to be filled before the specs that
  // name them.
  EXPECT_TRUE(mixedtest::InOrder(logs.Text(), {"Synced EndpointSpecs successfully from DB to cache",
                                               "Synced Acqspecs successfully from DB to cache",
                                               "Synced counterSets successfully from DB to cache"}))
      << logs.Text();

  // Reads are the cache's from now on.
  const int pgReads = rig_->pgGate->Calls("GetAcqSpecs");
  EXPECT_EQ(Core().GetAcqSpecs().value, pgSpecs);
  // The offset id is exclusive: one row after the first spec's id is the second spec.
  EXPECT_EQ(Core().GetAcqSpecPaginated(1, pgSpecs[0].Id).value[0], pgSpecs[1]);
  EXPECT_EQ(Core().GetCounterSetByID(pgSets[1].Id).value, pgSets[1]);
  // Compared with the earlier count, not with zero, since the initial fill reads PostgreSQL
  // through this gate too.
  EXPECT_EQ(rig_->pgGate->Calls("GetAcqSpecs"), pgReads);
  EXPECT_EQ(rig_->cacheGate->Calls("GetAcqSpecPaginated"), 1);
}

TEST_F(MixedModePg, AnInsertKeepsThePostgresIdAndAConflictLeavesTheCacheAlone) {
  rig_->StartMode();
  dbs::AcqSpec spec = Spec("cpu.ready", "carol");
  auto [id, err] = Core().InsertAcqSpec(spec);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(spec.Id, id);
  EXPECT_EQ(Pg().GetAcqSpecById(id).value.Memo, "memo of cpu.ready");
  EXPECT_EQ(rig_->cache->GetAcqSpecById(id).value,
            mixedtest::InCacheForm(Pg().GetAcqSpecById(id).value));

  plogger::LogCapture logs(Loggers());
  // Same counter and user as the stored spec, with only the memo different. The memo then shows
  // whether the conflicting record reached the cache.
  dbs::AcqSpec again = Spec("cpu.ready", "carol");
  again.Memo = "another memo";
  auto [againId, conflict] = Core().InsertAcqSpec(again);
  // A conflict returns the id of the existing row along with the error, so both parts of the
  // result carry meaning.
  EXPECT_EQ(againId, id);
  EXPECT_TRUE(Has(conflict.Text(), "INSERT fail due to row UNIQUE conflict")) << conflict.Text();
  const std::string line = LineOf(logs.Text(), "Failed to insert AcqSpec to DB");
  EXPECT_TRUE(Has(line, "\"acqspec\"") && Has(line, "\"error\"")) << logs.Text();
  auto [cached, readErr] = rig_->cache->GetAcqSpecs();
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].Memo, "memo of cpu.ready");
  // The one call is the first insert's; the refused one ended at PostgreSQL.
  EXPECT_EQ(rig_->cacheGate->Calls("InsertAcqSpec"), 1);
}

// The update succeeds in PostgreSQL and is refused by the cache. Holding the rebuild at its
// endpoint delete leaves time to start a reader while the cache is out of step.
TEST_F(MixedModePg, AFailedCacheWriteIsRebuiltBeforeTheGroupIsReadAgain) {
  Seed();
  rig_->StartMode();
  const double specSyncs = mixedtest::AcqSpecSyncs();
  const double setSyncs = mixedtest::CounterSetSyncs();
  plogger::LogCapture logs(Loggers());
  rig_->cacheGate->Fail("UpdateEndpointSpec", base::Error::New("cache refused the write"));
  rig_->cacheGate->Hold("DeleteAllEndpointSpecs");
  rig_->cacheGate->Hold("GetEndpointSpecs");

  dbs::EndpointSpec changed = endpointA_;
  changed.Config.Name = "renamed endpoint";
  // No error comes back, since PostgreSQL took the change. The call also returns while the rebuild
  // is held, which shows that the rebuild runs on another thread.
  EXPECT_FALSE(Core().UpdateEndpointSpec("alice", changed));
  EXPECT_EQ(rig_->cacheGate->NextEntered(), "DeleteAllEndpointSpecs");
  std::map<std::string, std::vector<dbs::EndpointSpec>> read;
  std::jthread reader([&] { read = Core().GetEndpointSpecs().value; });
  rig_->cacheGate->Release("DeleteAllEndpointSpecs");
  // The read reaches the cache only once the group is rebuilt.
  EXPECT_EQ(rig_->cacheGate->NextEntered(), "GetEndpointSpecs");
  // The specs are the last part of this group to be synchronised. Their line being present while
  // the read is still held at the cache proves that the read did not overtake the rebuild, however
  // the threads were scheduled.
  EXPECT_TRUE(Has(logs.Text(), "Synced Acqspecs successfully from DB to cache"));
  rig_->cacheGate->Release("GetEndpointSpecs");
  // `read` is written by the other thread and may be looked at only after the join.
  reader.join();

  ASSERT_EQ(read["alice"].size(), 1u);
  EXPECT_EQ(read["alice"][0].Config.Name, "renamed endpoint");
  // The rebuilt row comes from PostgreSQL, so this also checks that the credentials survive being
  // stored and read back.
  EXPECT_EQ(read["alice"][0].Config.AuthData, endpointA_.Config.AuthData);
  EXPECT_EQ(mixedtest::AcqSpecSyncs(), specSyncs + 1);
  // Only the group whose write failed is rebuilt; the counter sets are left as they were.
  EXPECT_EQ(mixedtest::CounterSetSyncs(), setSyncs);
  const std::string log = logs.Text();
  const std::string line = LineOf(log, "Failed to update EndpointSpec to cache");
  EXPECT_TRUE(Has(line, "\"userId\"") && Has(line, "\"endpointSpec\"") &&
              Has(line, "cache refused the write"))
      << log;
  // The logged record has to be useful and discreet at once: the new name appears, the password
  // and token do not.
  EXPECT_TRUE(Has(line, "renamed endpoint")) << line;
  EXPECT_FALSE(Has(log, mixedtest::kPassword) || Has(log, mixedtest::kToken)) << log;
}

// Deleting the caller's endpoint together with another user's deletes the caller's row in
// PostgreSQL and then fails on the count: the cache follows PostgreSQL, the caller sees the error.
TEST_F(MixedModePg, AnEndpointDeleteThatFailsHalfWayLeavesTheCacheAsPostgres) {
  Seed();
  rig_->StartMode();
  // Only the first id belongs to alice, so the delete removes 1 row where 2 were asked for.
  const std::vector<DbID> both = {endpointA_.Id, endpointB_.Id};
  auto [deleted, err] = Core().DeleteEndpointSpecs("alice", both);
  EXPECT_TRUE(err);
  EXPECT_TRUE(Has(err.Text(), dbs::ErrRowsAffectedUnexpected().Text())) << err.Text();
  EXPECT_EQ(deleted, 1);

  // This read needs the group's lock, so it waits until the rebuild has finished without any help
  // from a gate.
  auto [endpoints, readErr] = Core().GetEndpointSpecs();
  ASSERT_FALSE(readErr) << readErr.Text();
  // Uses contains because indexing the map with "alice" would add an empty entry and break the
  // comparison with PostgreSQL below.
  EXPECT_FALSE(endpoints.contains("alice"));
  ASSERT_EQ(endpoints["bob"].size(), 1u);
  EXPECT_EQ(endpoints["bob"][0].Id, endpointB_.Id);
  EXPECT_EQ(endpoints, Pg().GetEndpointSpecs().value);
  // The specs' links to the deleted endpoint are those PostgreSQL keeps.
  EXPECT_EQ(Core().GetAcqSpecs().value, mixedtest::InCacheForm(Pg().GetAcqSpecs().value));
}

// The first insert reaches both stores; the second is refused by the cache and gets there only
// through the rebuild. Ids handed out before and after must both still match PostgreSQL.
TEST_F(MixedModePg, CounterSetsKeepThePostgresIdsThroughAResynchronisation) {
  Seed();
  rig_->StartMode();
  dbs::CounterSet first = Set({"cpu.idle"});
  auto [id, err] = Core().InsertCounterSet(first);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(first.Id, id);
  EXPECT_EQ(Pg().GetCounterSetByID(id).value, first);
  EXPECT_EQ(Core().GetCounterSetByID(id).value, first);

  const double setSyncs = mixedtest::CounterSetSyncs();
  const double specSyncs = mixedtest::AcqSpecSyncs();
  rig_->cacheGate->Fail("InsertCounterSet", base::Error::New("cache refused the set"));
  dbs::CounterSet second = Set({"cpu.wait"});
  auto [secondId, secondErr] = Core().InsertCounterSet(second);
  EXPECT_FALSE(secondErr);
  EXPECT_EQ(second.Id, secondId);
  auto [sets, readErr] = Core().GetCounterSets();  // waits for the rebuild
  ASSERT_FALSE(readErr);
  EXPECT_EQ(sets, Pg().GetCounterSets().value);
  // Two seeded sets plus the two inserted here, with the new ones at indexes 2 and 3.
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[2].Id, id);
  EXPECT_EQ(sets[3], second);
  EXPECT_EQ(mixedtest::CounterSetSyncs(), setSyncs + 1);
  EXPECT_EQ(mixedtest::AcqSpecSyncs(), specSyncs);
}

// The process ends, whatever the action on panic: the death test runs everything in the child.
TEST(MixedModeDeathPg, AResynchronisationWhosePostgresReadFailsEndsTheProcess) {
  PELDOR_REQUIRE_PG();
  // In this style the child runs the test binary afresh up to this statement, instead of carrying
  // on from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is matched against the child's stderr, so the logger is pointed there first.
  // The refused cache update starts a rebuild, whose PostgreSQL read then fails. The closing read
  // blocks on the group's lock; without it the statement could finish before the worker ends the
  // process.
  EXPECT_EXIT(
      {
        mixedtest::Rig rig;
        dbs::EndpointSpec e = Endpoint("https://d.example:9443");
        std::ignore = rig.OpenStores().coredb->InsertEndpointSpec("dave", e);
        rig.StartMode();
        plogger::Plogger toStderr =
            plogger::NewLogger(std::make_shared<plogger::AtomicLevel>(plogger::Level::Info),
                               {{plogger::StderrSyncer(),
                                 std::make_shared<plogger::AtomicLevel>(plogger::Level::Info)}},
                               base::SystemClock());
        Loggers().Set(toStderr, plogger::FormattedLogger(toStderr));
        rig.cacheGate->Fail("UpdateEndpointSpec", base::Error::New("cache refused the write"));
        rig.pgGate->Fail("GetEndpointSpecs", base::Error::New("database went away"));
        std::ignore = rig.mode.core->UpdateEndpointSpec("dave", e);
        std::ignore =
            rig.mode.core->GetEndpointSpecs();  // waits on the group until the process ends
      },
      ::testing::ExitedWithCode(1),
      "Failed to sync DB and cache - Get EndpointSpecs from DB failed");
}

TEST_F(MixedModePg, StateOperationsTakeTheGroupLocks) {
  rig_->StartMode();
  dataaccess::StateDataAccessInterface& state = *rig_->mode.state;
  dataaccesstest::CallGate& gate = *rig_->stateGate;
  // A held call stays inside the store with its group lock taken, which makes visible who has to
  // wait for whom.
  for (const char* op :
       {"SelectCounters", "DeleteProviders", "UpsertStatsCounter", "GetProviders"}) {
    gate.Hold(op);
  }
  std::vector<std::jthread> calls;
  calls.emplace_back([&] { std::ignore = state.SelectCounters(false, 0, "", 0); });
  EXPECT_EQ(gate.NextEntered(), "SelectCounters");
  const std::vector<DbID> ids{101};
  calls.emplace_back([&] { std::ignore = state.DeleteProviders(ids); });
  // Only once the delete is queued for the lock does a count of 0 show that it is being kept out,
  // rather than that its thread has not started.
  WaitForWriter(rig_->locks->muxCntr);
  EXPECT_EQ(gate.Calls("DeleteProviders"), 0);
  gate.Release("SelectCounters");
  EXPECT_EQ(gate.NextEntered(), "DeleteProviders");
  gate.Release("DeleteProviders");
  // Destroying the jthreads joins them, so both calls have returned and their locks are free
  // before the next part begins.
  calls.clear();

  statsprovider::StatsCounter sc;
  calls.emplace_back([&] { std::ignore = state.UpsertStatsCounter(101, sc, {}); });
  EXPECT_EQ(gate.NextEntered(), "UpsertStatsCounter");
  // Another provider id but the same lock group, so this upsert cannot enter while the first is
  // held.
  calls.emplace_back([&] { std::ignore = state.UpsertStatsCounter(102, sc, {}); });
  WaitForWriter(rig_->locks->muxCntr);
  calls.emplace_back([&] { std::ignore = state.GetProviders(); });
  // The provider read runs beside the first upsert; the second waits for it.
  EXPECT_EQ(gate.NextEntered(), "GetProviders");
  // Still 1 with the provider read already inside: the second upsert has not reached the store.
  EXPECT_EQ(gate.Calls("UpsertStatsCounter"), 1);
  gate.Release("GetProviders");
  gate.Release("UpsertStatsCounter");
  // Letting the first upsert go frees the lock for the second, which then needs its own release so
  // that its thread can end.
  EXPECT_EQ(gate.NextEntered(), "UpsertStatsCounter");
  gate.Release("UpsertStatsCounter");
}

}  // namespace
}  // namespace peldor::dataaccessmgr::mixedmode
