// Matching reported editions with stored metadata rows.
#include "dbs/records/sttdb_metas_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace peldor::dbs {
namespace {

// Sp and Db set the same type and factor, so a reported and a stored value from these helpers
// describe one edition when mid and unit agree. Status is kept out of that match and compared on
// its own.
statsprovider::CounterMetadata Sp(int64_t mid, std::string status, std::string unit = "PERCENT") {
  statsprovider::CounterMetadata m;
  m.Mid = mid;
  m.Status = statsprovider::CounterEditionStatus(std::move(status));
  m.CounterTypeInfo.CounterType = "RATE";
  m.UnitInfo.Unit = statsprovider::Unit(std::move(unit));
  m.UnitFactorInfo.UnitFactor = "ONE";
  return m;
}

CounterMetadata Db(DbID id, int64_t mid, std::string status, std::string unit = "PERCENT") {
  CounterMetadata m;
  m.Id = id;
  m.MID = mid;
  m.EdStatus = statsprovider::CounterEditionStatus(std::move(status));
  m.SampleType = "RATE";
  m.Units = statsprovider::Unit(std::move(unit));
  m.Scale = "ONE";
  return m;
}

TEST(FirstIndexInSpMetas, FindsTheFirstSameEditionAndComparesItsStatus) {
  const std::vector<statsprovider::CounterMetadata> sp = {Sp(1, "CURRENT"), Sp(2, "CURRENT"),
                                                          Sp(2, "DEFAULT")};
  struct Case {
    CounterMetadata db;
    int index;
    bool statusEq;
  };
  // The second case tells first match from best match: mid 2 sits at index 1 as CURRENT and at
  // index 2 as DEFAULT, and the DEFAULT row must still get index 1 with statusEq false. A miss is
  // index -1, also with statusEq false.
  const Case cases[] = {
      {Db(10, 1, "CURRENT"), 0, true},
      {Db(10, 2, "DEFAULT"), 1, false},  // the first of two same editions, whatever its status
      {Db(10, 1, "CURRENT", "BYTE"), -1, false},  // another unit is another edition
      {Db(10, 3, "CURRENT"), -1, false},
  };
  for (const Case& c : cases) {
    const spMetaIndex got = FirstIndexInSpMetas(sp, c.db);
    EXPECT_EQ(got.index, c.index) << c.db.MID;
    EXPECT_EQ(got.statusEq, c.statusEq) << c.db.MID;
  }
}

TEST(MetasIntersectIds, Cases) {
  struct Case {
    const char* name;
    std::vector<CounterMetadata> db;
    std::vector<statsprovider::CounterMetadata> sp;
    std::vector<DbID> ids;
    bool eq;
  };
  // The ids come in reported order, so stored rows 20 and 10 yield {10, 20}. The flag turns false
  // for a differing status or a stored row without a match, but stays true when a reported edition
  // has no row. In the last case id 11 displaces id 10, and the displaced row does not count as
  // unmatched.
  const Case cases[] = {
      {"nothing stored", {}, {Sp(1, "CURRENT")}, {}, true},
      {"all equal, reported order",
       {Db(20, 2, "CURRENT"), Db(10, 1, "CURRENT")},
       {Sp(1, "CURRENT"), Sp(2, "CURRENT")},
       {10, 20},
       true},
      {"a status differs", {Db(10, 1, "DEFAULT")}, {Sp(1, "CURRENT")}, {10}, false},
      {"a stored row matches nothing",
       {Db(10, 1, "CURRENT"), Db(30, 3, "CURRENT")},
       {Sp(1, "CURRENT")},
       {10},
       false},
      {"a reported edition has no row: compacted",
       {Db(20, 2, "CURRENT")},
       {Sp(1, "CURRENT"), Sp(2, "CURRENT")},
       {20},
       true},
      {"two identical reported editions: the first gets the row",
       {Db(10, 1, "CURRENT")},
       {Sp(1, "CURRENT"), Sp(1, "CURRENT")},
       {10},
       true},
      {"two rows of one edition: the later wins",
       {Db(10, 1, "CURRENT"), Db(11, 1, "CURRENT")},
       {Sp(1, "CURRENT")},
       {11},
       true},
  };
  for (const Case& c : cases) {
    const metasIntersection got = MetasIntersectIds(c.db, c.sp);
    EXPECT_EQ(got.ids, c.ids) << c.name;
    EXPECT_EQ(got.intersectEditionsEq, c.eq) << c.name;
  }
}

TEST(MetasSubtract, KeepsTheStoredOrder) {
  // The ids 30, 10, 20 are in neither ascending nor descending order, so an implementation that
  // sorted its result would fail. Id 99 has no stored row and must be ignored.
  const std::vector<CounterMetadata> db = {Db(30, 3, ""), Db(10, 1, ""), Db(20, 2, "")};
  const std::vector<DbID> sub = {10, 99};
  EXPECT_EQ(MetasSubtract(db, sub), (std::vector<DbID>{30, 20}));
  EXPECT_EQ(MetasSubtract(db, {}), (std::vector<DbID>{30, 10, 20}));
  EXPECT_TRUE(MetasSubtract({}, sub).empty());
}

}  // namespace
}  // namespace peldor::dbs
