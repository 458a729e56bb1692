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
      {"postgresql://u:pa/ss@h/db", "postgresql://u:xxxxx@h/db"},
      {"postgresql://h/db?pass%77ord=secret", "postgresql://h/db?pass%77ord="},
  };
  for (const redactCase& c : cases) EXPECT_EQ(connStrWithoutPassword(c.in), c.out) << c.in;
}

TEST(ConnStrTest, EveryFormOfThePasswordFound) {
  const struct {
    const char* connStr;
    std::vector<std::string> secrets;
  } cases[] = {
      {"user=u password='a b'", {"'a b'", "a b"}},
      {"user=u password='unterminated", {"'unterminated", "unterminated"}},
      {"postgresql://u:s3%41cret@h/db", {"s3%41cret", "s3Acret"}},
      {"postgresql://u:Sekr%zz3t@h/db", {"Sekr%zz3t"}},
      {"postgresql://u:p/w@h/db?password=q%41", {"p/w", "q%41", "qA"}},
      {"postgresql://h/db?pass%77ord=x", {"x"}},
      {"user=u", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got = connStrSecrets(c.connStr);
    std::vector<std::string> want = c.secrets;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.connStr;
  }
  EXPECT_EQ(withoutSecrets("pw 'a b' and a b", connStrSecrets("password='a b'")),
            "pw xxxxx and xxxxx");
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
}

}  // namespace
}  // namespace peldor::dbs
