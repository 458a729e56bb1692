/*
 * Feeds errors built with each store's own constructors to the shared tests and checks the
 * verdicts. The first test covers missing rows, unexpected affected rows and unique conflicts,
 * with empty and near-miss errors as negatives. The second runs a table of named errors through
 * IsTransientStoreFailure, so another kind of failure needs only another row.
 */
#include "dataaccessmgr/error_tests.h"

#include <gtest/gtest.h>

#include "base/sync/context.h"
#include "cache/sqlite_error.h"
#include "dbs/dbpq/dbpq_error.h"

namespace peldor::dataaccessmgr {
namespace {

TEST(ErrorTests, DispatchOnTheStoreThatMadeTheError) {
  // Reads like a missing-row error but belongs to neither store, so matching text alone must not
  // be enough.
  const base::Error plain = base::Error::New("sql: no rows in result set");
  EXPECT_FALSE(IsSqlNoRows(base::Error()));
  EXPECT_FALSE(IsSqlNoRows(plain));
  EXPECT_TRUE(
      IsSqlNoRows(cache::newSqliteError(cache::kCodeCouldNotExecQuery, cache::errNoRows())));
  EXPECT_TRUE(IsSqlNoRows(cache::sqliteErrRowIDNotPresent()));
  EXPECT_TRUE(IsSqlNoRows(dbs::newDbpqError(dbs::kCodeCouldNotExecQuery, dbs::ErrNoRows())));
  EXPECT_TRUE(IsSqlNoRows(dbs::dbpqErrRowIdNotPresent()));

  EXPECT_FALSE(IsRowsAffectedUnexpectedErr(base::Error()));
  EXPECT_TRUE(IsRowsAffectedUnexpectedErr(
      cache::newSqliteError(cache::kCodeCouldNotExecQuery, cache::errRowsAffectedUnexpected())));
  EXPECT_TRUE(IsRowsAffectedUnexpectedErr(
      dbs::newDbpqError(dbs::kCodeCouldNotExecQuery, dbs::ErrRowsAffectedUnexpected())));
  // A missing row ID counts for IsSqlNoRows above, but not as a wrong number of affected rows.
  EXPECT_FALSE(IsRowsAffectedUnexpectedErr(cache::sqliteErrRowIDNotPresent()));

  EXPECT_FALSE(IsUniqueConflict(base::Error()));
  EXPECT_FALSE(IsUniqueConflict(dbs::dbpqErrRowIdNotPresent()));
  EXPECT_TRUE(IsUniqueConflict(dbs::newDbpqError(dbs::kCodeInsertUniqueConflict, {})));
  // The outer code only says that the query failed; the conflict is recognised from SQLSTATE 23505
  // underneath.
  EXPECT_TRUE(IsUniqueConflict(dbs::newDbpqError(
      dbs::kCodeCouldNotExecQuery, dbs::NewPgServerError({"23505", "duplicate key", ""}))));
  // 23503 shares class 23 with 23505, so the whole code has to be compared, not just its first two
  // characters.
  EXPECT_FALSE(IsUniqueConflict(dbs::newDbpqError(
      dbs::kCodeCouldNotExecQuery, dbs::NewPgServerError({"23503", "foreign key", ""}))));
  EXPECT_TRUE(IsUniqueConflict(cache::newSqliteError(cache::kCodeInsertUniqueConflict, {})));
}

TEST(ErrorTests, TransientStoreFailuresAreToldFromRefusals) {
  // The outer code is the same for each SQLSTATE, so the SQLSTATE alone decides the verdict.
  auto pg = [](const char* sqlstate) {
    return dbs::newDbpqError(dbs::kCodeCouldNotExecQuery,
                             dbs::NewPgServerError({sqlstate, "from the server", ""}));
  };
  // Codes above 255 are extended ones: 266 is 256 + 10 and counts as an I/O error, while 275 is
  // 256 + 19, and 19 is not among the transient codes.
  auto sqlite = [](int code) {
    return cache::newSqliteError(cache::kCodeCouldNotExecQuery,
                                 cache::newSqliteDriverError(code, "from SQLite"));
  };
  const struct {
    const char* name;
    base::Error err;
    bool transient;
  } cases[] = {
      {"none", base::Error(), false},
      {"cancelled", dbs::newDbpqError(dbs::kCodeCouldNotExecQuery, base::Canceled), true},
      {"timed out", cache::newSqliteError(cache::kCodeTxCommit, base::DeadlineExceeded), true},
      {"postgres handle closed", dbs::newDbpqError(dbs::kCodeCouldNotExecQuery, dbs::ErrDbClosed()),
       true},
      {"cache closed", cache::errDbClosed(), true},
      {"connection refused",
       dbs::newDbpqError(dbs::kCodeCouldNotBeginTx,
                         dbs::NewPgConnectionFailure("connect: connection refused")),
       true},
      {"admin shutdown 57P01", pg("57P01"), true},
      {"connection failure 08006", pg("08006"), true},
      {"deadlock 40P01", pg("40P01"), true},
      {"too many connections 53300", pg("53300"), true},
      {"io error 58030", pg("58030"), true},
      {"unique violation 23505", pg("23505"), false},
      {"check violation 23514", pg("23514"), false},
      {"bad text 22P02", pg("22P02"), false},
      {"postgres bad input", dbs::dbpqErrBadInput(), false},
      {"postgres row missing", dbs::dbpqErrRowIdNotPresent(), false},
      {"postgres plain client error",
       dbs::newDbpqError(dbs::kCodeCouldNotExecQuery, base::Error::New("cannot read")), false},
      {"sqlite busy", sqlite(5), true},
      {"sqlite busy snapshot", sqlite(517), true},
      {"sqlite locked", sqlite(6), true},
      {"sqlite io error read", sqlite(266), true},
      {"sqlite check constraint", sqlite(275), false},
      {"sqlite unique constraint", sqlite(cache::kSqliteConstraintUnique), false},
      {"sqlite bad input", cache::sqliteErrBadInput(), false},
      {"sqlite row missing", cache::sqliteErrRowIDNotPresent(), false},
  };
  for (const auto& tc : cases) {
    // The row's name is printed on a mismatch, since all rows share this one check.
    EXPECT_EQ(IsTransientStoreFailure(tc.err), tc.transient) << tc.name;
  }
}

}  // namespace
}  // namespace peldor::dataaccessmgr
