/*
 * Pins the exact texts of the errors and the answers of the functions that classify them. The
 * first test follows one unique-key failure through its text, payload and SQLSTATE, and the second
 * fixes the texts of the package errors. The last runs a table of errors through three
 * classifiers, so a case also states which of them must answer false.
 */
#include "dbs/dbpq/dbpq_error.h"

#include <gtest/gtest.h>

namespace peldor::dbs {
namespace {

TEST(DbpqErrorTest, TextsOfTheErrorAndItsString) {
  base::Error server = NewPgServerError({"23505",
                                         "duplicate key value violates unique constraint "
                                         "\"acq_spec_pkey\"",
                                         "Key (id)=(7) already exists."});
  base::Error err = newDbpqError(kCodeCouldNotExecQuery, server, "INSERT INTO acq_spec ...");
  // The part both texts share: Error() puts the code before it, String() the code and the
  // statement.
  const std::string safe =
      "SQLSTATE 23505 message: duplicate key value violates unique constraint \"acq_spec_pkey\"";
  EXPECT_EQ(err.Text(), "DbpqError: Could not exec/query: " + safe);
  // An assertion that stops the test, since the lines below dereference this pointer.
  ASSERT_NE(err.As<DbpqError>(), nullptr);
  EXPECT_EQ(err.As<DbpqError>()->String(),
            "DbpqError: e.Code=Could not exec/query  e.sqlcmd=INSERT INTO acq_spec ...  "
            "e.Err.Error()=" +
                safe);
  // The detail quotes stored values: it never reaches the text.
  EXPECT_EQ(err.Text().find("already exists"), std::string::npos);
  // The code is found although the server error lies one level below the DbpqError.
  EXPECT_EQ(SqlState(err), "23505");
  EXPECT_TRUE(err.As<DbpqError>()->IsCouldNotExecQuery());
  EXPECT_EQ(safeErrError({}), "");
  EXPECT_EQ(safeErrError(base::Error::New("plain")), "plain");
}

TEST(DbpqErrorTest, PackageErrorsEndAfterTheCode) {
  // With the code "Error: Bad input" and an empty wrapped text, the pattern "DbpqError: {}: {}"
  // leaves a colon and a space at the end.
  EXPECT_EQ(dbpqErrBadInput().Text(), "DbpqError: Error: Bad input: ");
  EXPECT_EQ(dbpqErrNotImplemented().Text(), "DbpqError: Error: Not implemented: ");
  EXPECT_EQ(dbpqErrRowIdNotPresent().Text(),
            "DbpqError: Row ID not found in the table or result-set: ");
  EXPECT_EQ(dbpqErrBadInput().As<DbpqError>()->sqlcmd, "");
  EXPECT_TRUE(dbpqErrRowIdNotPresent().As<DbpqError>()->IsRowIdNotPresent());
}

// One error with the answer expected from each classifier; name shows which case failed.
struct classifyCase {
  const char* name;
  base::Error err;
  bool sqlNoRows;
  bool rowsUnexpected;
  bool overlapping;
};

// Near misses stand beside the matches. A bare no-rows error is refused because it has no
// DbpqError around it, while an equal text inside one is accepted without being the shared
// ErrNoRows object. An overlap needs both 42P17 and the wording, so each is also tried without the
// other.
TEST(DbpqErrorTest, Classification) {
  const classifyCase cases[] = {
      {"no error", {}, false, false, false},
      {"bare no-rows", ErrNoRows(), false, false, false},
      {"wrapped no-rows", newDbpqError(kCodeCouldNotExecQuery, ErrNoRows(), "SELECT"), true, false,
       false},
      {"no-rows by text only",
       newDbpqError(kCodeCouldNotExecQuery, base::Error::New("sql: no rows in result set")), true,
       false, false},
      {"row id not present", dbpqErrRowIdNotPresent(), true, false, false},
      {"wrapped further", base::Error::Wrap(dbpqErrRowIdNotPresent(), "store: lookup failed"), true,
       false, false},
      {"rows unexpected", newDbpqError(kCodeCouldNotExecQuery, ErrRowsAffectedUnexpected()), false,
       true, false},
      {"overlap",
       newDbpqError(
           kCodeCouldNotExecQuery,
           NewPgServerError({"42P17", "partition \"p2\" would overlap partition \"p1\"", ""})),
       false, false, true},
      {"42P17 of another kind",
       newDbpqError(kCodeCouldNotExecQuery, NewPgServerError({"42P17", "bad definition", ""})),
       false, false, false},
      {"overlap text without the code",
       newDbpqError(kCodeCouldNotExecQuery,
                    base::Error::New("partition would overlap partition \"p1\"")),
       false, false, false},
  };
  for (const classifyCase& c : cases) {
    EXPECT_EQ(IsSqlNoRows(c.err), c.sqlNoRows) << c.name;
    EXPECT_EQ(isDbpqErrorErr(c.err, kRowsAffectedUnexpectedText), c.rowsUnexpected) << c.name;
    EXPECT_EQ(IsOverlappingPartition(c.err), c.overlapping) << c.name;
  }
  // Unlike IsSqlNoRows in the table, this function takes the underlying error itself, so the bare
  // one matches.
  EXPECT_TRUE(isSqlErrNoRows(ErrNoRows()));
  EXPECT_FALSE(isSqlErrNoRows({}));
}

}  // namespace
}  // namespace peldor::dbs
