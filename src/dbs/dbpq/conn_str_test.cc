#include "dbs/dbpq/conn_str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace peldor::dbs {
namespace {

struct redactCase {
  const char* in;
  const char* out;
};

TEST(ConnStrTest, PasswordValuesRemoved) {
  const redactCase cases[] = {
      {"port=5432 user=u password=secret dbname=d", "port=5432 user=u password= dbname=d"},
      {"user=u password = 'se cr\\'et' dbname=d", "user=u password =  dbname=d"},
      {"password=a password=b", "password= password="},
      {"port=15432 user=postgres  dbname=peldor_coredb search_path=s  sslmode=disable",
       "port=15432 user=postgres  dbname=peldor_coredb search_path=s  sslmode=disable"},
      {"postgresql://u:secret@h/db", "postgresql://u@h/db"},
      {"postgres://u:secret@h:5432/db?sslmode=disable&password=other",
       "postgres://u@h:5432/db?sslmode=disable&password="},
      {"postgresql://h/db", "postgresql://h/db"},
      {"user=u password='unterminated", "(connection string not shown: it could not be read)"},
      {"postgresql://u:Sekr%zz3t@h/db", "(connection string not shown: it could not be read)"},
      {"postgresql://h/db?pass%77ord=secret", "postgresql://h/db?pass%77ord="},
      // By position: text equal to the password elsewhere stays.
      {"user=e password=e dbname=e", "user=e password= dbname=e"},
      {"postgresql://e:e@e/e?application_name=e", "postgresql://e@e/e?application_name=e"},
      {"postgresql://u:p?x@h/db?sslmode=disable", "postgresql://u@h/db?sslmode=disable"},
      // libpq would end the user part at the first "@" or "/", inside the password.
      {"postgresql://u:p@ss@h/db", "(connection string not shown: it could not be read)"},
      {"postgresql://u:pa/ss@h/db", "(connection string not shown: it could not be read)"},
  };
  for (const redactCase& c : cases) EXPECT_EQ(connStrWithoutPassword(c.in), c.out) << c.in;
}

TEST(ConnStrTest, PasswordsAreFoundInEveryForm) {
  const struct {
    const char* connStr;
    bool has;
  } cases[] = {
      {"user=u password='a b'", true},         {"user=u password='unterminated", true},
      {"user=u password='' dbname=d", false},  {"user=u", false},
      {"postgresql://u:s3%41cret@h/db", true}, {"postgresql://u:@h/db", false},
      {"postgresql://u@h/db", false},          {"postgresql://h/db?password=x", true},
      {"postgresql://u:p@ss@h/db", true},      {"postgresql://h:5432/db", false},
  };
  for (const auto& c : cases) EXPECT_EQ(connStrHasPassword(c.connStr), c.has) << c.connStr;
}

TEST(ConnStrTest, AUriLibpqWouldReadOtherwiseIsRefusedUnquoted) {
  for (const char* uri : {"postgresql://u:p@ss@127.0.0.1/db", "postgresql://u:pa/ss@127.0.0.1/db",
                          "postgres://u:pa/ss@h", "postgresql://h/d@b"}) {
    auto [params, err] = libpqParams(uri);
    EXPECT_EQ(err.Text(), "connection string: it cannot be read") << uri;
  }
  // An "@" in the query is a value of its own.
  EXPECT_FALSE(libpqParams("postgresql://h/db?application_name=a@b").err);
}

TEST(ConnStrTest, AConnectTimeoutThatWaitsForEverBecomesTheDefault) {
  for (const char* connStr : {"dbname=d connect_timeout=0", "dbname=d connect_timeout=-3",
                              "postgresql://h/d?connect_timeout=0"}) {
    bool defaulted = false;
    auto [params, err] = libpqParams(connStr, &defaulted);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_TRUE(defaulted) << connStr;
    const std::map<std::string, std::string> p(params.begin(), params.end());
    EXPECT_EQ(p.at("connect_timeout"), "10") << connStr;
  }
  bool defaulted = true;
  EXPECT_FALSE(libpqParams("dbname=d connect_timeout=4", &defaulted).err);
  EXPECT_FALSE(defaulted);
}

std::map<std::string, std::string> paramsOf(const std::string& connStr) {
  auto [params, err] = libpqParams(connStr);
  EXPECT_FALSE(err) << err.Text();
  return {params.begin(), params.end()};
}

TEST(ConnStrTest, ServerSettingsBecomeOptions) {
  auto p = paramsOf(
      "port=15432 user=postgres  dbname=peldor_db search_path=peldor_db_schema "
      "statement_timeout=3000 sslmode=disable");
  EXPECT_EQ(p["port"], "15432");
  EXPECT_EQ(p["dbname"], "peldor_db");
  EXPECT_EQ(p["sslmode"], "disable");
  EXPECT_EQ(p.count("search_path"), 0u);
  EXPECT_EQ(p["options"],
            "-c TimeZone=UTC -c DateStyle=ISO,YMD -c bytea_output=hex -c extra_float_digits=1 "
            "-c search_path=peldor_db_schema -c statement_timeout=3000");
}

TEST(ConnStrTest, GivenOptionsKeptAndBlanksEscaped) {
  auto p = paramsOf("dbname=d options='-c work_mem=8MB' search_path='s1, public'");
  EXPECT_EQ(p["options"],
            "-c work_mem=8MB -c TimeZone=UTC -c DateStyle=ISO,YMD -c bytea_output=hex "
            "-c extra_float_digits=1 -c search_path=s1,\\ public");
  auto uri = paramsOf("postgresql://u:pw@127.0.0.1:5433/db");
  EXPECT_EQ(uri["host"], "127.0.0.1");
  EXPECT_EQ(uri["port"], "5433");
  EXPECT_EQ(uri["password"], "pw");
}

TEST(ConnStrTest, UnknownKeywordIsAnError) {
  auto [params, err] = libpqParams("dbname=d colour=blue");
  EXPECT_TRUE(err);
  EXPECT_NE(err.Text().find("colour"), std::string::npos) << err.Text();
  // Right after a password, the word may be the rest of an unquoted password.
  auto [after, afterErr] = libpqParams("dbname=d password=pa ss=word");
  EXPECT_EQ(afterErr.Text(),
            "connection string: unknown item after the password (is the password quoted?)");
}

}  // namespace
}  // namespace peldor::dbs
