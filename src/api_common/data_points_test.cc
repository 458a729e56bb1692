/*
 * Checks the page query and the id parser without a real store. One fake plays both stores: a test
 * fills in its canned answers, runs a query, and compares the delivered points, the returned
 * errors and the arguments and call counts that the fake recorded. The call counts matter as much
 * as the results, because they show at which step a query stopped.
 */
#include "api_common/data_points.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "api_common/logger.h"
#include "plogger/log_capture.h"
#include "testing/failing_data_access.h"

namespace peldor::apicommon {
namespace {

using dbs::DbID;
// The End value that means no upper bound, for tests in which the time range plays no part.
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

// Used in both directions: in the rows the fake feeds in, meta is the edition id, while in the
// points the fixture collects it is the counter's MID.
struct point {
  DbID addr;
  DbID meta;
  int64_t ts;
  double val;
};

// State and time-series stores in one: counters by the filter, addresses and the page.
class FakeStores final : public dataaccesstest::FailingDataAccess {
 public:
  // Ignores the cid and metric and returns cidMids as set, so an empty map plays a filter that
  // matches nothing.
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view, std::string_view, const std::vector<std::string>& types) override {
    cidMidTypes = types;
    return {cidMids, {}};
  }
  base::Result<dbs::CidMid> GetCidMidById(DbID id) override {
    // Counted before the lookup, so that reads of unknown ids show up as well.
    ++cidMidReads[id];
    auto it = known.find(id);
    if (it == known.end()) return {{}, base::Error::New("sql: no rows in result set")};
    return {it->second, {}};
  }
  base::Result<std::vector<int64_t>> SelectRsrcAddrs(const std::vector<std::string>& types,
                                                     const std::vector<pcommon::RsrcId>&) override {
    addrTypes = types;
    ++addrCalls;
    return {addrs, {}};
  }
  // Visits the rows whatever the filter, range and limit say, and returns pageErr only afterwards,
  // so a failing page has still delivered its points.
  base::Error GetDataPage(bool, const std::vector<int64_t>&, const std::vector<DbID>&, int64_t,
                          int64_t, int64_t, int,
                          const dataaccess::DataPointVisitor& visit) override {
    ++pageCalls;
    for (const point& p : points) visit(p.addr, p.meta, p.ts, p.val);
    return pageErr;
  }

  // The answer to the filtered select; known, below, answers the single reads by id, and a test
  // sets the two independently.
  std::map<DbID, dbs::CidMid> cidMids;
  std::map<DbID, dbs::CidMid> known;
  std::map<DbID, int> cidMidReads;
  std::vector<int64_t> addrs;
  std::vector<point> points;
  base::Error pageErr;
  std::vector<std::string> cidMidTypes;
  std::vector<std::string> addrTypes;
  int addrCalls = 0;
  int pageCalls = 0;
};

class HandleGetDataTest : public ::testing::Test {
 protected:
  // Appends to got_ without clearing it, so points from several runs within one test add up.
  GetDataErrors Run(const HandleDataFilterParams& p) {
    return HandleGetData(&p, &stores_, &stores_,
                         [&](int64_t addr, int64_t ts, const dbs::CidMid& cm, double v) {
                           got_.push_back({addr, cm.MID, ts, v});
                         });
  }
  FakeStores stores_;
  std::vector<point> got_;
};

TEST_F(HandleGetDataTest, BadInputIsTheThirdError) {
  HandleDataFilterParams p;
  p.End = -1;
  EXPECT_EQ(Run(p).err.Text(), "unexpected input");
  // An empty callback will do here, because bad input returns before a row could be visited.
  EXPECT_EQ(HandleGetData(nullptr, &stores_, &stores_, {}).err.Text(), "unexpected input");
  p.End = kNoEnd;
  EXPECT_EQ(HandleGetData(&p, nullptr, &stores_, {}).err.Text(), "unexpected input");
}

TEST_F(HandleGetDataTest, EmptySelectionsAreVerdictsOnTheFilter) {
  plogger::LogCapture logs(Loggers());
  HandleDataFilterParams p;
  p.End = kNoEnd;
  p.Cid = "absent.cid";
  p.Types = {"VM"};
  GetDataErrors e = Run(p);
  EXPECT_EQ(e.noCounters.Text(),
            "empty set of counter-s: cid=absent.cid, metric=, types=[VM], Resources=[]");
  EXPECT_FALSE(e.noResources);
  EXPECT_FALSE(e.err);
  // The counter step comes first, so its verdict ends the query before any address is selected.
  EXPECT_EQ(stores_.addrCalls, 0);

  // With one counter matching and addrs still empty, the query now gets one step further and stops
  // at the resource filter.
  stores_.cidMids = {{7, {statsprovider::CID("c"), 1}}};
  HandleDataFilterParams q;
  q.End = kNoEnd;
  q.Resources = {{"VM", "vm-1", ""}};
  e = Run(q);
  // The text shows the types as the caller gave them, hence "[]", although the select itself was
  // given VM from the resource.
  EXPECT_EQ(e.noResources.Text(),
            "empty set of resource-address-es: types=[], Resources=[<VM,vm-1,>]");
  EXPECT_EQ(stores_.pageCalls, 0);
  EXPECT_NE(logs.Text().find("empty set of resource-address-es"), std::string::npos);
}

TEST_F(HandleGetDataTest, TypesOfTheResourcesJoinTheGivenOnes) {
  stores_.cidMids = {{7, {statsprovider::CID("c"), 1}}};
  stores_.addrs = {1};
  HandleDataFilterParams p;
  p.End = kNoEnd;
  p.Types = {"HOST", "HOST"};
  p.Resources = {{"VM", "vm-1", ""}};
  EXPECT_FALSE(Run(p).err);
  // VM comes only from the resource, and both selects have to receive the same joined list.
  const std::vector<std::string> want = {"HOST", "HOST", "VM"};
  EXPECT_EQ(stores_.cidMidTypes, want);
  EXPECT_EQ(stores_.addrTypes, want);
}

TEST_F(HandleGetDataTest, UnknownEditionsAreReadOnceAndDropped) {
  plogger::LogCapture logs(Loggers());
  // No filter is set, so the lookup table starts empty and an edition is read by id at its first
  // row. Edition 5 is found and edition 9 is not, which leaves two of the four rows.
  stores_.known = {{5, {statsprovider::CID("c5"), 50}}};
  stores_.points = {{1, 5, 100, 1.5}, {1, 9, 100, 2}, {2, 9, 101, 3}, {2, 5, 101, 4}};
  HandleDataFilterParams p;
  p.End = kNoEnd;
  GetDataErrors e = Run(p);
  EXPECT_FALSE(e.err);
  EXPECT_EQ(stores_.cidMidReads[9], 1);
  EXPECT_EQ(stores_.cidMidReads[5], 1);
  ASSERT_EQ(got_.size(), 2u);
  // The callback gets the counter's MID, 50, and not the edition id 5 that the row carried.
  EXPECT_EQ(got_[0].meta, 50);
  EXPECT_EQ(got_[1].val, 4);
  const std::string text = logs.Text();
  EXPECT_NE(text.find("CidMid not found"), std::string::npos);
  EXPECT_NE(text.find("Data-point dropped: corresponding cidmid does not exist"),
            std::string::npos);
}

TEST_F(HandleGetDataTest, TheRowTimesCountDroppedRowsToo) {
  stores_.known = {{5, {statsprovider::CID("c5"), 50}}};
  // Edition 9 is unknown, so two of the four rows are dropped, yet all four times have to be
  // recorded.
  stores_.points = {{1, 5, 100, 1}, {1, 9, 100, 2}, {2, 5, 101, 3}, {2, 9, 102, 4}};
  HandleDataFilterParams p;
  p.End = kNoEnd;
  std::vector<int64_t> rowTimes = {7};
  GetDataErrors e = HandleGetData(
      &p, &stores_, &stores_,
      [&](int64_t addr, int64_t ts, const dbs::CidMid& cm, double v) {
        got_.push_back({addr, cm.MID, ts, v});
      },
      &rowTimes);
  EXPECT_FALSE(e.err);
  EXPECT_EQ(got_.size(), 2u);
  // Appended to what the caller held.
  EXPECT_EQ(rowTimes, (std::vector<int64_t>{7, 100, 100, 101, 102}));
}

TEST_F(HandleGetDataTest, AFailedPageKeepsThePointsDelivered) {
  stores_.known = {{5, {statsprovider::CID("c5"), 50}}};
  stores_.points = {{1, 5, 100, 1}, {1, 5, 101, 2}};
  stores_.pageErr = base::Error::New("page broke");
  HandleDataFilterParams p;
  p.End = kNoEnd;
  EXPECT_EQ(Run(p).err.Text(), "page broke");
  EXPECT_EQ(got_.size(), 2u);
}

TEST(ModelIDStrToInt64Test, Table) {
  struct idCase {
    const char* text;
    bool zeroIsValid;
    int64_t id;
    const char* err;
  };
  // An empty err means success, and failures expect id 0. The last text is 2^63, one more than the
  // largest int64_t.
  const idCase cases[] = {
      {"17", false, 17, ""},
      {"+17", false, 17, ""},
      {"0", false, 0, "invalid ID"},
      {"-3", false, 0, "invalid ID"},
      {"0", true, 0, ""},
      {" 5", false, 0, "strconv.ParseInt: parsing \" 5\": invalid syntax"},
      {"1_000", false, 0, "strconv.ParseInt: parsing \"1_000\": invalid syntax"},
      {"9223372036854775808", false, 0,
       "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
  };
  for (const idCase& c : cases) {
    auto [id, err] = ModelIDStrToInt64(c.text, c.zeroIsValid);
    EXPECT_EQ(id, c.id) << c.text;
    EXPECT_EQ(err.Text(), c.err) << c.text;
  }
}

}  // namespace
}  // namespace peldor::apicommon
