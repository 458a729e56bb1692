/*
 * Checks the texts of the cache's errors and the functions that classify them. The second test
 * builds errors with and without a SqliteError on top and puts the same questions to several of
 * them, so that a change in what counts as no-rows or as a unique conflict shows up.
 */
#include "cache/sqlite_error.h"

#include <gtest/gtest.h>

#include "dbs/dbpq/dbpq_error.h"

namespace peldor::cache {
namespace {

TEST(SqliteErrorTest, Texts) {
  // The wrapped error has an empty text, which leaves this one ending in a colon and a space.
  EXPECT_EQ(sqliteErrBadInput().Text(), "SqliteError: Error: Bad input: ");
  EXPECT_EQ(sqliteErrRowIDNotPresent().Text(),
            "SqliteError: Row ID not found in the table or result-set: ");
  const base::Error e = newSqliteError(kCodeCouldNotExecQuery, errNoRows(), "SELECT 1");
  EXPECT_EQ(e.Text(), "SqliteError: Could not exec/query: sql: no rows in result set");
  EXPECT_EQ(e.As<SqliteError>()->String(),
            "SqliteError: e.Code=Could not exec/query  e.sqlcmd=SELECT 1  "
            "e.Err.Error()=sql: no rows in result set");
  EXPECT_EQ(e.Unwrap(), errNoRows());
}

TEST(SqliteErrorTest, Tests) {
  const base::Error noRows = newSqliteError(kCodeCouldNotExecQuery, errNoRows(), "q");
  const base::Error rows = newSqliteError(kCodeCouldNotExecQuery, errRowsAffectedUnexpected(), "q");
  const base::Error unique = newSqliteError(
      kCodeCouldNotExecQuery, newSqliteDriverError(kSqliteConstraintUnique, "UNIQUE"), "q");
  const base::Error conflictCode = newSqliteError(kCodeInsertUniqueConflict, base::Error());
  const base::Error plainNoRows = base::Error::New("sql: no rows in result set");
  const base::Error dbpqNoRows = dbs::newDbpqError(dbs::kCodeCouldNotExecQuery, plainNoRows);

  EXPECT_FALSE(IsSqlNoRows(base::Error()));
  EXPECT_TRUE(IsSqlNoRows(noRows));
  EXPECT_TRUE(IsSqlNoRows(sqliteErrRowIDNotPresent()));
  // Neither the bare error nor the one from dbs::newDbpqError holds this package's SqliteError,
  // though the no-rows text is the same.
  EXPECT_FALSE(IsSqlNoRows(plainNoRows));
  EXPECT_FALSE(IsSqlNoRows(dbpqNoRows));
  EXPECT_FALSE(IsSqlNoRows(rows));

  EXPECT_TRUE(isSqliteErrorErr(rows, "sql.Result.RowsAffected() unexpected"));
  // conflictCode wraps no error, and an absent error differs from one with an empty text.
  EXPECT_FALSE(isSqliteErrorErr(conflictCode, ""));
  EXPECT_TRUE(isSqlErrNoRows(plainNoRows));

  EXPECT_TRUE(isUniqueConflict(unique));
  // The code alone is enough: there is no SQLite error underneath to take 2067 from.
  EXPECT_TRUE(isUniqueConflict(conflictCode));
  EXPECT_FALSE(isUniqueConflict(noRows));
  EXPECT_FALSE(isUniqueConflict(newSqliteDriverError(kSqliteConstraintUnique, "bare")));

  EXPECT_TRUE(sqliteErrRowIDNotPresent().As<SqliteError>()->IsRowIdNotPresent());
  EXPECT_TRUE(noRows.As<SqliteError>()->IsCouldNotExecQuery());
}

}  // namespace
}  // namespace peldor::cache
