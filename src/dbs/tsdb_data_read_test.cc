/*
 * Checks, without a database, what dataPageSql builds. The statement is compared whole, so a
 * change to the order of the conditions, the placeholder numbers or the ORDER BY shows at once;
 * the argument values are compared once, after the table of cases.
 */
#include "dbs/tsdb_data_read.h"

#include <gtest/gtest.h>

#include <limits>

namespace peldor::dbs {
namespace {

// dataPageSql leaves the upper bound out for this value, so it adds neither a condition nor an
// argument.
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

TEST(DataPageSql, ConditionsInOrderWithContinuedPlaceholdersAndOneTotalOrder) {
  const struct {
    std::vector<int64_t> addrs;
    std::vector<DbID> eds;
    int64_t start, end, offset;
    int limit;
    const char* sql;
    // LIMIT and OFFSET are written into the text and do not count here: the third case has 3
    // arguments, two ids and the end.
    size_t numArgs;
  } cases[] = {
      {{},
       {},
       0,
       kNoEnd,
       0,
       0,
       "SELECT dtr.rsrcaddr,dtr.cntred,dtr.tstz,dtr.val FROM stats_data dtr ORDER BY "
       "tstz,rsrcaddr,cntred",
       0},
      {{},
       {},
       -5,
       kNoEnd,
       0,
       0,
       "SELECT dtr.rsrcaddr,dtr.cntred,dtr.tstz,dtr.val FROM stats_data dtr ORDER BY "
       "tstz,rsrcaddr,cntred",
       0},
      {{},
       {4, 5},
       0,
       1700000000,
       30,
       10,
       "SELECT dtr.rsrcaddr,dtr.cntred,dtr.tstz,dtr.val FROM stats_data dtr WHERE cntred IN "
       "($1,$2) AND tstz < to_timestamp($3) ORDER BY tstz,rsrcaddr,cntred LIMIT 10 OFFSET 30",
       3},
      {{7, 9},
       {1001},
       1600000000,
       kNoEnd,
       0,
       5200,
       "SELECT dtr.rsrcaddr,dtr.cntred,dtr.tstz,dtr.val FROM stats_data dtr WHERE rsrcaddr IN "
       "($1,$2) AND cntred IN ($3) AND to_timestamp($4) <= tstz ORDER BY tstz,rsrcaddr,cntred "
       "LIMIT 5200",
       4},
  };
  for (const auto& c : cases) {
    const dataPageQuery q = dataPageSql(c.addrs, c.eds, c.start, c.end, c.offset, c.limit);
    EXPECT_EQ(q.sqlcmd, c.sql);
    EXPECT_EQ(q.args.size(), c.numArgs);
  }
  // The table compares only how many arguments there are; here their order must match $1 to $4.
  const dataPageQuery q = dataPageSql({7, 9}, {1001}, 1600000000, kNoEnd, 0, 5200);
  std::vector<std::string> args;
  for (const SqlArg& a : q.args) args.push_back(a.Text());
  EXPECT_EQ(args, (std::vector<std::string>{"7", "9", "1001", "1600000000"}));
}

}  // namespace
}  // namespace peldor::dbs
