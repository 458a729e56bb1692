#include "dataaccessmgr/error_tests.h"

#include <gtest/gtest.h>

#include "cache/sqlite_error.h"
#include "dbs/dbpq/dbpq_error.h"

namespace peldor::dataaccessmgr {
namespace {

TEST(ErrorTests, DispatchOnTheStoreThatMadeTheError) {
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
  EXPECT_FALSE(IsRowsAffectedUnexpectedErr(cache::sqliteErrRowIDNotPresent()));

  EXPECT_FALSE(IsUniqueConflict(base::Error()));
  EXPECT_FALSE(IsUniqueConflict(dbs::dbpqErrRowIdNotPresent()));
  EXPECT_TRUE(IsUniqueConflict(dbs::newDbpqError(dbs::kCodeInsertUniqueConflict, {})));
  EXPECT_TRUE(IsUniqueConflict(dbs::newDbpqError(
      dbs::kCodeCouldNotExecQuery, dbs::NewPgServerError({"23505", "duplicate key", ""}))));
  EXPECT_FALSE(IsUniqueConflict(dbs::newDbpqError(
      dbs::kCodeCouldNotExecQuery, dbs::NewPgServerError({"23503", "foreign key", ""}))));
  EXPECT_TRUE(IsUniqueConflict(cache::newSqliteError(cache::kCodeInsertUniqueConflict, {})));
}

}  // namespace
}  // namespace peldor::dataaccessmgr
