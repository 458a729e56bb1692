/*
 * Pins the exact text of the connection strings, down to the extra spaces, and checks that the
 * password reaches the caller but not the log.
 */
#include "dbsmgr/conn_strings.h"

#include <gtest/gtest.h>

#include "dbsmgr/log_capture_test_util.h"

namespace peldor::dbsmgr {
namespace {

// One missing item leaves two spaces in a row; schema and time-out both missing leave three before
// sslmode.
TEST(PostgresConnectionString, EmptyItemsKeepTheirSpaces) {
  const struct {
    const char* password;
    const char* schema;
    int timeout;
    const char* want;
  } cases[] = {
      {"", "", 0, "port=5432 user=u  dbname=d   sslmode=disable"},
      {"pw", "", 0, "port=5432 user=u password=pw dbname=d   sslmode=disable"},
      {"", "s", 0, "port=5432 user=u  dbname=d search_path=s  sslmode=disable"},
      {"", "", 250, "port=5432 user=u  dbname=d  statement_timeout=250 sslmode=disable"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(postgresConnectionString("u", c.password, "d", c.schema, 5432, c.timeout), c.want);
  }
}

TEST(PostgresConnectionString, ThePasswordIsMaskedInTheLog) {
  // Must exist before the call, which writes the record while building the string.
  LogCapture logs;
  const std::string s = postgresConnectionString("u", "s3cr3t-pw", "d", "", 5432, 0);
  // The caller still needs the real password to log in.
  EXPECT_NE(s.find("password=s3cr3t-pw"), std::string::npos);
  EXPECT_EQ(logs.Text().find("s3cr3t-pw"), std::string::npos) << logs.Text();
  // Shows that a record was captured at all; with an empty log the check for the absent password
  // would pass for nothing.
  EXPECT_NE(logs.Text().find("connection-string"), std::string::npos) << logs.Text();
  EXPECT_NE(logs.Text().find("password=********"), std::string::npos) << logs.Text();
}

// The double spaces come from the absent password and the time-out of 0.
TEST(DefaultDeveloperConnectionStrings, PostgresOnPort15432) {
  const developerConnStrings dev = DefaultDeveloperConnectionStrings();
  EXPECT_EQ(dev.coredb,
            "port=15432 user=postgres  dbname=peldor_coredb search_path=peldor_coredb_schema  "
            "sslmode=disable");
  EXPECT_EQ(dev.sttdb,
            "port=15432 user=postgres  dbname=peldor_db search_path=peldor_db_schema  "
            "sslmode=disable");
}

}  // namespace
}  // namespace peldor::dbsmgr
