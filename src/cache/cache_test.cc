/*
 * Tests how the cache starts and closes, what its schemas enforce, and how its size is logged. The
 * start tests call Start with different environment names, while the schema tests use a fixture
 * that gives each test its own core and state databases. Fresh name prefixes keep the in-memory
 * databases of one test apart from those of the next, so fixed ids such as 101 can be expected.
 * Log checks capture the package's records in memory and count the lines that hold given pieces.
 */
#include "cache/cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache_test_util.h"
#include "cache/sqlite_error.h"

namespace peldor::cache {
namespace {

using namespace std::chrono_literals;
using cachetest::LinesWith;
using cachetest::QueryInt;

// Each row gives an environment name and what Start must set up for it. The name is compared
// exactly: with a space on both sides, the agent name opens neither the state nor the time-series
// database. A blank name, empty or just whitespace, selects the time-series setup.
TEST(CacheStartTest, TheEnvironmentChoosesDatabasesTrackersAndInserts) {
  struct envCase {
    const char* env;
    bool state;
    bool ts;
    // Not the number of open databases: the empty name opens two but has one tracker, and
    // "elsewhere" opens the core database with no tracker.
    size_t trackers;
    bool keepCallerIds;
  };
  const envCase cases[] = {
      {"OrlakAgentPlatform", true, false, 2, false},
      {"", false, true, 1, true},
      {" \t", false, true, 1, true},
      {" OrlakAgentPlatform ", false, false, 0, false},
      {"elsewhere", false, false, 0, false},
  };
  for (const envCase& c : cases) {
    std::shared_ptr<Cache> cache =
        Start(base::Context::Background(), c.env, cachetest::FreshOptions());
    EXPECT_NE(cache->coreDB(), nullptr) << c.env;
    EXPECT_EQ(cache->stateDB() != nullptr, c.state) << c.env;
    EXPECT_EQ(cache->tsDB() != nullptr, c.ts) << c.env;
    EXPECT_EQ(cache->trackers().size(), c.trackers) << c.env;
    EXPECT_EQ(cache->keepsCallerIds(), c.keepCallerIds) << c.env;
  }
}

TEST(CacheStartTest, ClosingADatabaseNeverOpenedIsSilent) {
  std::shared_ptr<Cache> cache = Start(base::Context::Background(), "", cachetest::FreshOptions());
  // Created after Start, so records written while opening cannot disturb the check for an empty
  // log.
  cachetest::LogCapture logs;
  // The empty environment opens no state database, so this close has nothing to do and must
  // neither fail nor log.
  EXPECT_FALSE(cache->CloseSttDB());
  EXPECT_EQ(logs.Text(), "");
  EXPECT_EQ(cache->GetCoreDatastoreHealth(), pcommon::HealthStatus_HEALTHY);
  // The callback passed to CloseTsDB must have run by the time the call returns.
  bool chores = false;
  EXPECT_FALSE(cache->CloseTsDB([&] { chores = true; }));
  EXPECT_TRUE(chores);
  EXPECT_FALSE(cache->CloseCoreDB());
  // Health is asked once before and once after the core database closes. The second call can no
  // longer read the tables, which accounts for the single ERROR line expected below.
  EXPECT_EQ(cache->GetCoreDatastoreHealth(), pcommon::HealthStatus_UNHEALTHY);
  const std::string text = logs.Text();
  EXPECT_EQ(LinesWith(text, {"Closing CoreDB"}), 1) << text;
  EXPECT_EQ(LinesWith(text, {"Closing TsDB"}), 1) << text;
  EXPECT_EQ(LinesWith(text, {"ERROR", "Error while getting the tables of coredb"}), 1) << text;
}

TEST(CacheStartTest, PortsAndRevisionsAreNotApplicable) {
  std::shared_ptr<Cache> cache =
      Start(base::Context::Background(), "OrlakAgentPlatform", cachetest::FreshOptions());
  cachetest::LogCapture logs;
  EXPECT_EQ(cache->GetCoreDBRevision(), "");
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "Not Applicable for cache"}), 1);
  EXPECT_EQ(cache->GetStateDBRevision(), "");
  EXPECT_EQ(cache->GetTsDBRevision(), "");
  EXPECT_EQ(cache->GetPortOfCoreDb(), 0);
  EXPECT_EQ(cache->GetPortOfStateDb(), 0);
  EXPECT_EQ(cache->GetPortOfTsDb(), 0);
  // The capture accumulates: one line after the first call and six after all six, so each getter
  // logs exactly once.
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "Not Applicable for cache"}), 6);
}

// Gives the schema tests a suite name of their own; the fixture's SetUp starts a new cache before
// each of them.
class CacheSchemaTest : public cachetest::AgentCacheTest {};

TEST_F(CacheSchemaTest, SeedRows) {
  // Both databases carry their own revision row with id 1, while the configuration row is read
  // from the core database alone.
  for (Db* db : {&core(), &state()}) {
    std::string revision, comment;
    int64_t id = 0;
    ASSERT_FALSE(queryRow(*db,
                          [&](const Scanner& row) { return row.Scan(&id, &revision, &comment); },
                          "SELECT id, revision, comment FROM revision_history", {}));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(revision, "db-0.1");
    EXPECT_EQ(comment, "initial schema rev");
  }
  std::string config;
  ASSERT_FALSE(queryRow(core(), [&](const Scanner& row) { return row.Scan(&config); },
                        "SELECT config FROM peldor_config WHERE id = 1", {}));
  EXPECT_EQ(config, "{}");
}

// Generated ids must start at 101 even where a seed row with id 1 exists, as in revision_history.
// A given id below that range, here 7, must be kept as it is.
TEST_F(CacheSchemaTest, GeneratedIdsStartAt101AndGivenIdsStay) {
  struct tableCase {
    bool core;
    const char* insertWithoutId;
    const char* insertWithId7;
  };
  // The order matters, since later rows refer to earlier ones: the counter rows name schemas 101
  // and 7, the metadata rows counters 101 and 7, and the summary rows providers 101 and 7. Put a
  // new table after those it refers to.
  const tableCase cases[] = {
      {true,
       "INSERT INTO acq_spec (counters, resources, interval_millis, expiration_ts, "
       "created_ts, modified_ts, internal) VALUES ('c', 'r', 1000, 0, 0, 0, 'false')",
       "INSERT INTO acq_spec (id, counters, resources, interval_millis, expiration_ts, "
       "created_ts, modified_ts, internal) VALUES (7, 'c7', 'r', 1000, 0, 0, 0, 'false')"},
      {true, "INSERT INTO counter_set (counters) VALUES ('a')",
       "INSERT INTO counter_set (id, counters) VALUES (7, 'b')"},
      {true, "INSERT INTO endpoints (config_spec, userid) VALUES ('a', 'u')",
       "INSERT INTO endpoints (id, config_spec, userid) VALUES (7, 'b', 'u')"},
      {true, "INSERT INTO revision_history (revision, comment) VALUES ('r', 'c')",
       "INSERT INTO revision_history (id, revision, comment) VALUES (7, 'r', 'c')"},
      {true, "INSERT INTO peldor_config (config) VALUES ('x')",
       "INSERT INTO peldor_config (id, config) VALUES (7, 'y')"},
      {false, "INSERT INTO revision_history (revision, comment) VALUES ('r', 'c')",
       "INSERT INTO revision_history (id, revision, comment) VALUES (7, 'r', 'c')"},
      {false, "INSERT INTO rsrc_id_schema (rsrc_id_defs) VALUES ('101')",
       "INSERT INTO rsrc_id_schema (id, rsrc_id_defs) VALUES (7, '102')"},
      {false,
       "INSERT INTO rsrc_id_def (key_, type_, query_ops, parent) VALUES ('k', 't', 'EQUAL', '')",
       "INSERT INTO rsrc_id_def (id, key_, type_, query_ops, parent) "
       "VALUES (7, 'k', 't', 'EQUAL_ALL', '')"},
      {false, "INSERT INTO counter (cid, rids, metric) VALUES ('c', 101, 'm')",
       "INSERT INTO counter (id, cid, rids, metric) VALUES (7, 'c', 7, 'm')"},
      {false,
       "INSERT INTO counter_metadata (counter, mid, s_type, units, scale) "
       "VALUES (101, 1, 'RAW', 'BYTE', 'ONE')",
       "INSERT INTO counter_metadata (id, counter, mid, s_type, units, scale) "
       "VALUES (7, 7, 1, 'RAW', 'BYTE', 'ONE')"},
      {false, "INSERT INTO provider (type_, id_value, scheme) VALUES ('HOST', 'h', '')",
       "INSERT INTO provider (id, type_, id_value, scheme) VALUES (7, 'HOST', 'h7', '')"},
      {false,
       "INSERT INTO provider_query_summary (provider_id, query_id, interval_millis, hash, "
       "acqSpecIDs) VALUES (101, 'q', 1000, x'01', '')",
       "INSERT INTO provider_query_summary (id, provider_id, query_id, interval_millis, hash, "
       "acqSpecIDs) VALUES (7, 7, 'q', 1000, x'01', '')"},
  };
  for (const tableCase& c : cases) {
    Db& db = c.core ? core() : state();
    auto [id, err] = insertRow(db, c.insertWithoutId, {});
    EXPECT_FALSE(err) << c.insertWithoutId << ": " << err.Text();
    EXPECT_EQ(id, 101) << c.insertWithoutId;
    // Runs after the generated insert, so it also shows that a smaller id is accepted once 101 is
    // taken.
    auto [id7, err7] = insertRow(db, c.insertWithId7, {});
    EXPECT_FALSE(err7) << c.insertWithId7 << ": " << err7.Text();
    EXPECT_EQ(id7, 7) << c.insertWithId7;
  }
}

TEST_F(CacheSchemaTest, ChecksRefuseValuesOutsideTheirLists) {
  // Creates schema 101 and then counter 101, the parents that the metadata rows below refer to.
  ASSERT_FALSE(
      insertRow(state(), "INSERT INTO rsrc_id_schema (rsrc_id_defs) VALUES ('101')", {}).err);
  ASSERT_FALSE(
      insertRow(state(), "INSERT INTO counter (cid, rids, metric) VALUES ('c', 101, 'm')", {}).err);
  const std::string insert =
      "INSERT INTO counter_metadata (counter, mid, s_type, units, scale) VALUES (101, ?, ?, ?, ?)";
  // The accepted row comes first and shows that the statement itself works. The scale list takes
  // the spelling PIKO and refuses PICO.
  EXPECT_FALSE(insertRow(state(), insert, {int64_t{1}, "RAW", "BYTE", "PIKO"}).err);
  // Each row has one unacceptable value: the scale, the type, the unit, and last a text where mid
  // needs a number. The numeric mids all differ, so no row repeats an earlier one.
  for (const Args& bad :
       {Args{int64_t{2}, "RAW", "BYTE", "PICO"}, Args{int64_t{3}, "BOGUS", "BYTE", "ONE"},
        Args{int64_t{4}, "RAW", "PARSEC", "ONE"}, Args{"x", "RAW", "BYTE", "ONE"}}) {
    base::Error err = insertRow(state(), insert, bad).err;
    ASSERT_TRUE(err);
    // The extended code tells a failed CHECK from other constraint failures, such as a duplicate
    // or a missing parent.
    EXPECT_EQ(sqliteCode(err), SQLITE_CONSTRAINT_CHECK) << err.Text();
  }
}

TEST_F(CacheSchemaTest, UpdatingTheTrackingNumberStampsItsTime) {
  ASSERT_FALSE(insertRow(state(),
                         "INSERT INTO provider (type_, id_value, scheme) VALUES ('HOST', 'h', '')",
                         {})
                   .err);
  EXPECT_EQ(QueryInt(state(), "SELECT tracking_sn_ts FROM provider WHERE id = 101"), 0);
  // The statement does not mention tracking_sn_ts, so a changed time can only come from the
  // schema.
  ASSERT_FALSE(exec(state(), 1, "UPDATE provider SET tracking_sn = 9 WHERE id = 101", {}).err);
  base::Time stamped{};
  ASSERT_FALSE(queryRow(state(), [&](const Scanner& row) { return row.Scan(&stamped); },
                        "SELECT tracking_sn_ts FROM provider WHERE id = 101", {}));
  // The bound is 438,000 hours, about fifty years after the epoch. A time left at zero, or one a
  // thousand times too small, fails it.
  EXPECT_GT(stamped.time_since_epoch(), std::chrono::hours(24 * 365 * 50));
}

TEST_F(CacheSchemaTest, EveryPooledConnectionEnforcesForeignKeys) {
  // Supplies acq_spec 101, so that endpoint 999 is the only missing parent in the inserts below.
  ASSERT_FALSE(insertRow(core(),
                         "INSERT INTO acq_spec (counters, resources, interval_millis, "
                         "expiration_ts, created_ts, modified_ts, internal) VALUES ('c', 'r', "
                         "1000, 0, 0, 0, 'false')",
                         {})
                   .err);
  // Eight connections open at once: the pool must open new ones, each of which must enforce the
  // foreign keys the schema declares.
  std::vector<PooledConn> held;
  for (int i = 0; i < 8; ++i) {
    auto [conn, err] = core().Acquire();
    ASSERT_FALSE(err) << err.Text();
    // Keeps the connection in use until the test ends; if it were given back here, the next
    // Acquire could return the same one.
    held.emplace_back(core(), std::move(conn));
  }
  for (PooledConn& c : held) {
    // A plain read must work first, so that the failure after it can be put down to the foreign
    // key.
    ASSERT_EQ(sqlite3_exec(c.handle(), "SELECT COUNT(*) FROM revision_history", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // A refused insert leaves no row behind, so all eight connections can try the same values. The
    // specific foreign key code is returned only if the connection has extended result codes
    // switched on.
    EXPECT_EQ(sqlite3_exec(c.handle(),
                           "INSERT INTO acq_spec_X_endpoint (acq_spec_id, endpoint_id) "
                           "VALUES (101, 999)",
                           nullptr, nullptr, nullptr),
              SQLITE_CONSTRAINT_FOREIGNKEY);
  }
}

// Uses the empty environment because it has a single tracker, so exactly one size line is
// expected. The fake clock makes the period pass without waiting for it.
TEST(CacheSizeTrackerTest, LogsTheSizeEveryPeriodUntilTheContextEnds) {
  cachetest::LogCapture logs;
  base::FakeClock clock;
  Options o = cachetest::FreshOptions();
  o.clock = &clock;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  std::shared_ptr<Cache> cache = Start(ctx, "", o);
  clock.Advance(299s);
  // Completes the period: 299 s and 1 s make 300 s.
  clock.Advance(1s);
  std::string text;
  // The tracker logs from its own thread, so the test polls, for up to 2000 sleeps of 5 ms, about
  // ten seconds.
  for (int i = 0; i < 2000 && LinesWith(text, {"DB Size"}) == 0; ++i) {
    std::this_thread::sleep_for(5ms);
    text = logs.Text();
  }
  ASSERT_EQ(LinesWith(text, {"DEBUG", "DB Size", "\"db\": \"coredb\"", "\"op_time\": \""}), 1)
      << text;
  EXPECT_EQ(LinesWith(text, {"\"size\": 0"}), 0) << text;
  // Must come before the joins, because the trackers run until the context ends.
  cancel();
  for (std::jthread& t : cache->trackers()) t.join();
}

}  // namespace
}  // namespace peldor::cache
