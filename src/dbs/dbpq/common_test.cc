#include "dbs/dbpq/common.h"

#include <gtest/gtest.h>

#include "dbs/records/log_capture_test_util.h"

namespace peldor::dbs {
namespace {

struct portCase {
  const char* connStr;
  int64_t port;
};

TEST(GetPortFromConnStrTest, OnePortItemOrNone) {
  const portCase cases[] = {
      {"host=x port=15432 user=u", 15432},
      {"port=5432 user=postgres  dbname=peldor_coredb search_path=s  sslmode=disable", 5432},
      {"host=x user=u port = 7", 7},
      {"host=x port=15432", 15432},
      {"port=1 port=2", 0},
      {"host=x user=u", 0},
      {"host=x port=12ab user=u", 0},
      {"postgresql://u:secret@localhost:6543/db", 6543},
      {"postgresql://u@localhost/db", 0},
  };
  for (const portCase& c : cases) EXPECT_EQ(getPortFromConnStr(c.connStr), c.port) << c.connStr;
}

TEST(GetPortFromConnStrTest, LogsTheBadInputRecord) {
  LogCapture logs;
  EXPECT_EQ(getPortFromConnStr("port=1 port=2"), 0);
  const std::string text = logs.Text();
  EXPECT_NE(text.find("ERROR"), std::string::npos) << text;
  EXPECT_NE(text.find("Error: Bad input"), std::string::npos) << text;
  EXPECT_NE(text.find("\"\": \"Unexpected connection string format\""), std::string::npos) << text;
}

TEST(ColsRsrcIdTest, GetWhereSkipsStars) {
  const colsRsrcId& c = _colsRsrcId();
  EXPECT_EQ(c.getWhere("*", "$1", "$2", "$3"), "type_=$1 AND id_value=$2 AND scheme=$3");
  EXPECT_EQ(c.getWhere("*", "*", "$1", "*"), "id_value=$1");
  EXPECT_EQ(c.getWhere("*", "*", "*", "*"), "");
  EXPECT_EQ(c.getWhere("$1", "$2", "$3", "$4"),
            "key_=$1 AND type_=$2 AND id_value=$3 AND scheme=$4");
}

TEST(DbIdsTest, ContainsAndArguments) {
  const std::vector<DbID> ids = {5, 0, 9};
  EXPECT_TRUE(ContainsDbID(ids, 0));
  EXPECT_FALSE(ContainsDbID(ids, 4));
  SqlArgs args = DbIDs2interfaces(ids);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].Text(), "5");
  EXPECT_EQ(args[2].Text(), "9");
}

}  // namespace
}  // namespace peldor::dbs
