/*
 * Runs the statement functions against the agent cache's databases and checks the returned value,
 * the error and the log record together. Tests that count log lines open their capture after the
 * setup inserts, so the counts cover only the statements under test. Later tests go from single
 * statements to transactions, a closed database and many threads writing at once, where the final
 * row counts show that no write was lost.
 */
#include "cache/statements.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache_test_util.h"
#include "cache/sqlite_error.h"

namespace peldor::cache {
namespace {

using cachetest::LinesWith;
using cachetest::QueryInt;

// The memo may repeat, as the tests store "a" and "b" with the same empty memo; inserting the same
// pair of arguments twice is what raises the UNIQUE conflict.
const std::string kInsertSet = "INSERT INTO counter_set (counters, memo) VALUES (?, ?)";

class StatementsTest : public cachetest::AgentCacheTest {};

TEST_F(StatementsTest, ExecChecksTheCountOnlyWhenAsked) {
  ASSERT_FALSE(insertRow(core(), kInsertSet, {"a", ""}).err);
  cachetest::LogCapture logs;
  // No row has id 999, so the UPDATE itself succeeds with 0 changed rows; the error comes solely
  // from comparing that 0 with the expected 1.
  auto [none, err] = exec(core(), 1, "UPDATE counter_set SET memo = 'm' WHERE id = 999", {});
  EXPECT_EQ(none, 0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.As<SqliteError>()->code, kCodeCouldNotExecQuery);
  EXPECT_TRUE(isSqliteErrorErr(err, "sql.Result.RowsAffected() unexpected"));
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "cache.exec() error", "\"rows-actual\": 0",
                                    "\"rows-expected\": 1"}),
            1)
      << logs.Text();

  // The UPDATE does change the one stored row, but an expectation of 0 leaves the count unread, so
  // 0 comes back. The same kind of UPDATE with -1 reports the real count, 1.
  auto [zero, err0] = exec(core(), 0, "UPDATE counter_set SET memo = 'n'", {});
  EXPECT_FALSE(err0);
  EXPECT_EQ(zero, 0);
  auto [any, errAny] = exec(core(), -1, "UPDATE counter_set SET memo = 'o'", {});
  EXPECT_FALSE(errAny);
  EXPECT_EQ(any, 1);
}

TEST_F(StatementsTest, UniqueConflictsAreLoggedByLevelOfExpectation) {
  ASSERT_FALSE(insertRow(core(), kInsertSet, {"a", ""}).err);
  cachetest::LogCapture logs;
  // The same conflict goes through both functions: exec treats it as expected and logs at debug
  // level, while insertRow logs it as an error. Callers that count on conflicts keep the error log
  // quiet by using exec.
  base::Error viaExec = exec(core(), 1, kInsertSet, {"a", ""}).err;
  EXPECT_TRUE(isUniqueConflict(viaExec));
  EXPECT_EQ(LinesWith(logs.Text(), {"DEBUG", "cache.exec() error"}), 1) << logs.Text();
  auto [id, viaInsert] = insertRow(core(), kInsertSet, {"a", ""});
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(isUniqueConflict(viaInsert));
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "cache.insertRow() error", "\"sqlcmd\""}), 1)
      << logs.Text();
}

TEST_F(StatementsTest, QueryRowWithoutARowIsTheNoRowsError) {
  cachetest::LogCapture logs;
  int64_t v = 0;
  base::Error err = queryRow(core(), [&](const Scanner& row) { return row.Scan(&v); },
                             "SELECT id FROM counter_set WHERE id = ?", {int64_t{5}});
  EXPECT_TRUE(IsSqlNoRows(err));
  EXPECT_EQ(LinesWith(logs.Text(), {"DEBUG", "cache.queryRow() error"}), 1) << logs.Text();
  // A missing table also yields no row, yet must stay distinct from an empty result, or callers
  // would take a broken statement for "not found". It is logged at error level, so the capture now
  // holds one record of each level.
  EXPECT_FALSE(IsSqlNoRows(queryRow(core(), [](const Scanner&) { return base::Error(); },
                                    "SELECT nothing FROM nowhere", {})));
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "cache.queryRow() error"}), 1) << logs.Text();
}

TEST_F(StatementsTest, QueryStopsAtTheFirstFailingRead) {
  for (const char* c : {"a", "b", "c"}) ASSERT_FALSE(insertRow(core(), kInsertSet, {c, ""}).err);
  cachetest::LogCapture logs;
  // The reader fails on its second call. Of the three rows "a", "b" and "c", the third is never
  // handed over, so the counter stays at 2.
  int reads = 0;
  base::Error err = query(
      core(),
      [&](const Scanner&) { return ++reads == 2 ? base::Error::New("bad row") : base::Error(); },
      "SELECT id FROM counter_set ORDER BY id", {});
  EXPECT_EQ(reads, 2);
  ASSERT_TRUE(err);
  // The SqliteError wraps the reader's own error unchanged, so a caller can still get at the
  // cause.
  EXPECT_EQ(err.As<SqliteError>()->err.Text(), "bad row");
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "cache.query() rowsScan error"}), 1);
}

TEST_F(StatementsTest, AFailingTransactionBodyLeavesNothing) {
  const base::Error mine = base::Error::New("body failed");
  // Both inserts succeed before the body fails, so the count of 0 afterwards proves a roll-back
  // and not a failed insert. The body's error comes back as it is, without a SqliteError around
  // it. The checks inside are EXPECT, since ASSERT needs a function returning void.
  base::Error err = xactFunc(core(), [&](CacheTx& tx) {
    EXPECT_FALSE(insertRow(tx, kInsertSet, {"a", ""}).err);
    EXPECT_FALSE(insertRow(tx, kInsertSet, {"b", ""}).err);
    return mine;
  });
  EXPECT_EQ(err, mine);
  EXPECT_EQ(QueryInt(core(), "SELECT COUNT(*) FROM counter_set"), 0);
  // A second transaction on the same database also shows that the roll-back gave up the writer
  // lock; a lock still held would block this begin. Only "c" remains, hence the count of 1.
  EXPECT_FALSE(xactFunc(core(), [&](CacheTx& tx) {
    return insertRow(tx, kInsertSet, {"c", ""}).err;
  }));
  EXPECT_EQ(QueryInt(core(), "SELECT COUNT(*) FROM counter_set"), 1);
}

TEST_F(StatementsTest, ClosedDatabasesFailTheirStatements) {
  ASSERT_FALSE(cache_->CloseCoreDB());
  base::Error err = exec(core(), -1, "DELETE FROM counter_set", {}).err;
  ASSERT_TRUE(err);
  EXPECT_EQ(err.As<SqliteError>()->err, errDbClosed());
  // The body would succeed, so the error can only come from the begin, which has a code of its
  // own.
  EXPECT_EQ(xactFunc(core(), [](CacheTx&) { return base::Error(); }).As<SqliteError>()->code,
            kCodeCouldNotBeginTx);
}

// Shared-cache SQLite fails a second concurrent writer at once; the database's own order must
// make writers of different tables wait instead, in and outside transactions.
TEST_F(StatementsTest, ConcurrentWritersOfOneDatabaseAllSucceed) {
  // These rows are the ones the threads refer to as 101. The provider in particular must have that
  // id, or the UPDATE that expects exactly one changed row would fail in every round.
  ASSERT_FALSE(insertRow(state(),
                         "INSERT INTO provider (type_, id_value, scheme) VALUES ('HOST', 'h', '')",
                         {})
                   .err);
  ASSERT_FALSE(
      insertRow(state(), "INSERT INTO rsrc_id_schema (rsrc_id_defs) VALUES ('1')", {}).err);
  ASSERT_FALSE(
      insertRow(state(), "INSERT INTO counter (cid, rids, metric) VALUES ('c', 101, 'm')", {}).err);
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Gives every round of every thread its own number: thread 3, round 5 gets 3 * 40 + 5 =
        // 125. The keys therefore never collide, and any failure comes from locking, not from a
        // UNIQUE conflict.
        const int64_t n = t * kRounds + r;
        const std::string key = std::to_string(n);
        base::Error err;
        // Even threads write in transactions and odd ones with single statements, so both ways of
        // taking the writer lock compete on both databases.
        if (t % 2 == 0) {
          err = xactFunc(core(), [&](CacheTx& tx) {
            if (base::Error e = insertRow(tx, kInsertSet, {"s" + key, ""}).err) return e;
            return insertRow(tx,
                             "INSERT INTO acq_spec (counters, resources, interval_millis, "
                             "expiration_ts, created_ts, modified_ts, internal) VALUES (?, 'r', "
                             "1000, 0, 0, 0, 'false')",
                             {Blob{"a" + key}})
                .err;
          });
          if (!err) {
            // Starts after the core transaction has ended, so no thread holds the writer locks of
            // both databases at once.
            err = xactFunc(state(), [&](CacheTx& tx) {
              auto [meta, e] = insertRow(tx,
                                         "INSERT INTO counter_metadata (counter, mid, s_type, "
                                         "units, scale) VALUES (101, ?, 'RAW', 'BYTE', 'ONE')",
                                         {n});
              if (e) return e;
              return exec(tx, 1,
                          "INSERT INTO provider_x_cntrmeta (pid, counter_metadata, ed_status) "
                          "VALUES (101, ?, 'DEFAULT')",
                          {meta})
                  .err;
            });
          }
        } else {
          err = insertRow(core(), kInsertSet, {"s" + key, ""}).err;
          if (!err) {
            err = exec(core(), 1,
                       "INSERT INTO acq_spec (counters, resources, interval_millis, expiration_ts, "
                       "created_ts, modified_ts, internal) VALUES (?, 'r', 1000, 0, 0, 0, 'false')",
                       {Blob{"a" + key}})
                      .err;
          }
          if (!err) {
            err = exec(state(), 1, "UPDATE provider SET tracking_sn = ? WHERE id = 101", {n}).err;
          }
          // The number of linked rows depends on how far the even threads have come and may still
          // be 0, so any count is accepted.
          if (!err) {
            err = exec(state(), -1, "UPDATE provider_x_cntrmeta SET ed_status = 'CURRENT'", {}).err;
          }
        }
        if (err) {
          ADD_FAILURE() << err.Text();
          failures.fetch_add(1);
        }
        // Reads while other threads write. This thread's own insert is already committed, so at
        // least one row must be visible.
        EXPECT_GE(QueryInt(core(), "SELECT COUNT(*) FROM acq_spec"), 1);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(QueryInt(core(), "SELECT COUNT(*) FROM counter_set"), kThreads * kRounds);
  EXPECT_EQ(QueryInt(core(), "SELECT COUNT(*) FROM acq_spec"), kThreads * kRounds);
  // Only the four even threads insert here: 8 / 2 * 40 = 160 rows, against 320 in each of the core
  // tables.
  EXPECT_EQ(QueryInt(state(), "SELECT COUNT(*) FROM provider_x_cntrmeta"), kThreads / 2 * kRounds);
}

}  // namespace
}  // namespace peldor::cache
