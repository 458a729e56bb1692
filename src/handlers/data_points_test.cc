/*
 * Runs the data-point query against scripted stores and checks what it answers, which store calls
 * it makes and what it logs. A request target such as "/d?cid=c" is turned into bound parameters,
 * and one FakeStores object is passed as both the state store and the time-series store, so its
 * call list shows the order across the two. The refusal tests pin exact texts and the order of the
 * checks, and the answer tests print the points as one string, so that order, values and dropped
 * samples are compared together.
 */
#include "handlers/data_points.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/http/url_query.h"
#include "handlers/fake_stores_test_util.h"
#include "handlers/logger.h"
#include "handlers/request_test_util.h"
#include "plogger/log_capture.h"
#include "testing/log_lines.h"
#include "testing/zone_scope.h"

namespace peldor::handlers {
namespace {

using testutil::FakeStores;
using testutil::Sample;

// The exclusive end the store gets when the query names none: the largest int64. The refusal texts
// show the same bound as the year 292277026596.
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

// The query's parameters as the operation binds them from `target`, with the request itself.
struct Query {
  // `params` keeps a pointer to this object's own `request`, so a copied Query would still point
  // into its source. The tests build each one in place and keep it alive during the call.
  explicit Query(const std::string& target) : request(testutil::RequestFor(target)) {
    auto [values, err] = base::http::ParseQuery(request.query);
    // Keeps the difference between a missing key and an empty value: "/d" gives no `Ordered` at
    // all, while "/d?ordered=" gives an empty text. Of a repeated key the first value is taken.
    auto first = [&values](const char* key) -> std::optional<std::string> {
      const auto it = values.find(key);
      if (it == values.end()) return std::nullopt;
      return it->second.front();
    };
    params = handleGetDataParams{.Cid = first("cid"),
                                 .Metric = first("metric"),
                                 .Start = first("start"),
                                 .End = first("end"),
                                 .Types = first("types"),
                                 .Ordered = first("ordered"),
                                 .HTTPRequest = &request};
  }
  base::http::Request request;
  handleGetDataParams params;
};

// An absent time or value prints as -1, and values carry six decimals: CID cpu, MID 7, address 10,
// time 100 and value 1.5 give "(cpu,7,10,100,1.500000)".
std::string Points(const std::vector<rest::models::DataPoint>& points) {
  std::string out;
  for (const auto& p : points) {
    out += "(" + p.Cid.value + "," + p.Mid.value + "," + p.Rid.value + "," +
           std::to_string(p.Ts.value_or(-1)) + "," + std::to_string(p.Val.value_or(-1)) + ")";
  }
  return out;
}

dbs::CidMid Edition(const char* cid, int64_t mid) { return dbs::CidMid{.CID = cid, .MID = mid}; }

TEST(HandleGetDataTest, RefusesUnusableInputBeforeAnyStoreIsAsked) {
  // The expected texts print the window's bounds with a "Z", so the zone is fixed for the whole
  // test.
  testing::ZoneScope utc("UTC");
  // Both filters come from "type.VM=a", which names no scheme, so they are equal in type, value
  // and the empty scheme.
  const std::string filterDups = R"(Filter-params issue: typeXYZs=T1,T2 dups: []pcommon.RsrcId{)"
                                 R"(pcommon.RsrcId{RsrcType:"VM", IdValue:"a", Scheme:""}, )"
                                 R"(pcommon.RsrcId{RsrcType:"VM", IdValue:"a", Scheme:""}}")";
  // Targets with two faults pin the order of the checks: "a.b=1&types=HOST,HOST" reports the
  // duplicate types, and "ordered=1&start=x" reports the time. A window must hold at least one
  // second, so start=10 with end=10 is refused. A bound that is not accepted shows its default in
  // the range: start=-5 prints 1970-01-01T00:00:00Z. `logged` is false for the duplicate filters,
  // which are refused without a log line.
  const struct {
    std::string target;
    std::string want;
    bool logged;
  } cases[] = {
      {"/d?types=HOST,HOST", R"(Filter-params issue: types=T1,T2 dups: []string{"HOST", "HOST"}")",
       true},
      {"/d?types=VM,", "", false},  // one type and an empty one: no duplicate, reaches the stores
      {"/d?type.VM.moid.x=1",
       R"(Filter-params issue: failed parsing params.HTTPRequest for "type.XYZ=abc")", true},
      {"/d?a.b=1&types=HOST,HOST",
       R"(Filter-params issue: types=T1,T2 dups: []string{"HOST", "HOST"}")", true},
      {"/d?cid=c&a.b=1",
       R"(Filter-params issue: failed parsing params.HTTPRequest for "type.XYZ=abc")", true},
      {"/d?type.VM=a&type.VM=a", filterDups, false},
      {"/d?start=30&end=20",
       "Filter-params issue: invalid time params: start=30 end=20; discerned-range: "
       "[1970-01-01T00:00:30Z , 1970-01-01T00:00:20Z)",
       true},
      {"/d?start=-5",
       "Filter-params issue: invalid time params: start=-5 end=; discerned-range: "
       "[1970-01-01T00:00:00Z , 292277026596-12-04T15:30:07Z)",
       true},
      {"/d?end=0",
       "Filter-params issue: invalid time params: start= end=0; discerned-range: "
       "[1970-01-01T00:00:00Z , 1970-01-01T00:00:00Z)",
       true},
      {"/d?start=10&end=10",
       "Filter-params issue: invalid time params: start=10 end=10; discerned-range: "
       "[1970-01-01T00:00:10Z , 1970-01-01T00:00:10Z)",
       true},
      {"/d?end=yesterday",
       "Filter-params issue: invalid time params: start= end=yesterday; discerned-range: "
       "[1970-01-01T00:00:00Z , 292277026596-12-04T15:30:07Z)",
       true},
      {"/d?ordered=TRUE", R"(Filter-params issue: invalid "ordered" value: TRUE)", true},
      {"/d?ordered=1&start=x",
       "Filter-params issue: invalid time params: start=x end=; "
       "discerned-range: [1970-01-01T00:00:00Z , "
       "292277026596-12-04T15:30:07Z)",
       true},
  };
  for (const auto& c : cases) {
    FakeStores stores;
    // One edition and one address are ready so that the accepted target, "types=VM,", gets past
    // both selections instead of ending as an empty-selection conflict.
    stores.selectedEditions = {{1, Edition("c", 1)}};
    stores.selectedRsrcAddrs = {1};
    plogger::LogCapture log(Loggers());
    Query q(c.target);
    // The callback is an empty std::function, which would throw if called. That is fine here
    // because the fake has no samples to deliver.
    const handleGetDataErrors errs = handleGetData(q.params, stores, stores, {});
    EXPECT_FALSE(errs.server) << c.target;
    EXPECT_EQ(errs.conflict.Text(), c.want) << c.target;
    // The accepted target does reach the stores and has no text to look for, so the remaining
    // checks apply to refusals alone.
    if (c.want.empty()) continue;
    EXPECT_TRUE(stores.calls.empty()) << c.target;
    const std::string line = testing::LineOf(log.Text(), c.want);
    EXPECT_EQ(!line.empty(), c.logged) << c.target << "\n" << log.Text();
    if (c.logged) {
      EXPECT_NE(line.find("DEBUG"), std::string::npos) << line;
    }
  }
}

// The recorded calls show where the query stops: no address selection follows an empty edition
// selection, and no GetData follows an empty address selection. The stores get the union of types,
// [VM HOST], while the text lists the types and the filters apart, as the caller gave them.
TEST(HandleGetDataTest, SelectionsThatMatchNothingAreConflicts) {
  const struct {
    std::string target;
    bool editionsFound;
    std::string want;
    std::vector<std::string> calls;
  } cases[] = {
      {"/d?cid=nosuch",
       false,
       "Filter-params issue: empty set of counter-s: cid=nosuch, metric=, types=[], typeXYZs=[]",
       {"SelectCidMids(nosuch,,[])"}},
      {"/d?metric=cpu.*&types=VM&type.HOST.moid=h-1",
       false,
       "Filter-params issue: empty set of counter-s: cid=, metric=cpu.*, types=[VM], "
       "typeXYZs=[<HOST,h-1,moid>]",
       {"SelectCidMids(,cpu.*,[VM HOST])"}},
      {"/d?types=VM&type.HOST=h-1",
       true,
       "Filter-params issue: empty set of resource-address-es: types=[VM], "
       "typeXYZs=[<HOST,h-1,>]",
       {"SelectCidMids(,,[VM HOST])", "SelectRsrcAddrs([VM HOST],<HOST,h-1,>)"}},
  };
  for (const auto& c : cases) {
    FakeStores stores;
    // Without this edition the third case would already stop at the counters and not get as far as
    // the addresses.
    if (c.editionsFound) stores.selectedEditions = {{1, Edition("c", 1)}};
    plogger::LogCapture log(Loggers());
    Query q(c.target);
    const handleGetDataErrors errs = handleGetData(q.params, stores, stores, {});
    EXPECT_EQ(errs.conflict.Text(), c.want) << c.target;
    EXPECT_EQ(stores.calls, c.calls) << c.target;
    EXPECT_NE(testing::LineOf(log.Text(), c.want).find("DEBUG"), std::string::npos) << c.target;
  }
}

// With nothing selected beforehand, the CID and MID of each edition must come from GetCidMidById.
TEST(HandleGetDataTest, WithoutFiltersEverySampleComesAndEachEditionIsReadOnce) {
  FakeStores stores;
  stores.editions = {{1, Edition("cpu", 7)}, {2, Edition("mem", 8)}};
  // Edition 3 no longer exists: its samples are dropped, the others still answered.
  stores.samples = {{10, 1, 100, 1.5}, {11, 2, 100, 2}, {10, 3, 101, 3},
                    {11, 1, 102, 4},   {10, 2, 103, 5}, {11, 3, 104, 6}};
  Query q("/d");
  auto [points, errs] = getDataPoints(q.params, stores, stores);
  EXPECT_FALSE(errs.conflict);
  EXPECT_FALSE(errs.server);
  EXPECT_EQ(Points(points),
            "(cpu,7,10,100,1.500000)(mem,8,11,100,2.000000)(cpu,7,11,102,4.000000)"
            "(mem,8,10,103,5.000000)");
  // Edition 3 has two samples but one read, so a failed lookup is remembered just like a
  // successful one.
  EXPECT_EQ(stores.editionReads, (std::map<dbs::DbID, int>{{1, 1}, {2, 1}, {3, 1}}));
  // The checks below dereference the optional, so the test has to end here if GetData was not
  // called.
  ASSERT_TRUE(stores.getData);
  EXPECT_FALSE(stores.getData->orderBy);
  EXPECT_TRUE(stores.getData->rsrcAddrIds.empty());
  EXPECT_TRUE(stores.getData->cntredIds.empty());
  EXPECT_EQ(stores.getData->tsStart, 0);
  EXPECT_EQ(stores.getData->tsEndExclusive, kNoEnd);
  EXPECT_EQ(stores.calls, std::vector<std::string>{"GetData"});
}

// Mixes both time forms: 2021-01-01T00:00:00Z becomes 1609459200, and the end is already in Unix
// seconds. The fake does not apply the selection it is given, so the sample of edition 6 still
// arrives; it is dropped because that edition is unknown.
TEST(HandleGetDataTest, SelectedEditionsAndAddressesRestrictTheSamples) {
  FakeStores stores;
  stores.selectedEditions = {{4, Edition("cpu", 1)}, {5, Edition("cpu", 2)}};
  stores.selectedRsrcAddrs = {20, 21};
  stores.samples = {{20, 5, 1609459300, 1}, {21, 4, 1609459300, 2}, {21, 6, 1609459301, 3}};
  Query q(
      "/d?cid=cpu&types=VM&type.VM=vm-1&start=2021-01-01T00:00:00Z&end=1609459400&ordered=true");
  auto [points, errs] = getDataPoints(q.params, stores, stores);
  EXPECT_FALSE(errs.conflict) << errs.conflict.Text();
  EXPECT_EQ(Points(points), "(cpu,2,20,1609459300,1.000000)(cpu,1,21,1609459300,2.000000)");
  // The selected editions need no read; an edition outside them is read once.
  EXPECT_EQ(stores.editionReads, (std::map<dbs::DbID, int>{{6, 1}}));
  EXPECT_EQ(stores.calls,
            (std::vector<std::string>{"SelectCidMids(cpu,,[VM])",
                                      "SelectRsrcAddrs([VM],<VM,vm-1,>)", "GetData"}));
  ASSERT_TRUE(stores.getData);
  EXPECT_TRUE(stores.getData->orderBy);
  EXPECT_EQ(stores.getData->rsrcAddrIds, (std::vector<int64_t>{20, 21}));
  EXPECT_EQ(stores.getData->cntredIds, (std::vector<dbs::DbID>{4, 5}));
  EXPECT_EQ(stores.getData->tsStart, 1609459200);
  EXPECT_EQ(stores.getData->tsEndExclusive, 1609459400);
}

// An empty order flag is accepted and means the same as "false", unlike "TRUE" or "1", which are
// refused.
TEST(HandleGetDataTest, OrderedEmptyOrFalseIsTimeOrderOnly) {
  for (const std::string target : {"/d?ordered=", "/d?ordered=false"}) {
    FakeStores stores;
    Query q(target);
    EXPECT_FALSE(handleGetData(q.params, stores, stores, {}).conflict) << target;
    ASSERT_TRUE(stores.getData) << target;
    EXPECT_FALSE(stores.getData->orderBy) << target;
  }
}

// The same error text is used for all three failures, so the logged message is what tells which
// store call failed.
TEST(HandleGetDataTest, StoreFailuresAreServerErrorsAndDiscardThePoints) {
  const base::Error down = base::Error::New("store down");
  const struct {
    std::string target;
    bool selectFails;
    bool addrsFail;
    std::string logged;
  } cases[] = {
      {"/d?cid=c", true, false, "SelectCidMids() error"},
      {"/d?types=VM", false, true, "SelectRsrcAddrs() error"},
      {"/d", false, false, "Could not get data from TSDB."},
  };
  for (const auto& c : cases) {
    FakeStores stores;
    stores.selectedEditions = {{1, Edition("c", 1)}};
    // The sample's edition is made known, so an empty answer proves that the points were discarded
    // and not merely that the edition was missing.
    stores.editions = stores.selectedEditions;
    if (c.selectFails) stores.selectCidMidsErr = down;
    if (c.addrsFail) stores.selectRsrcAddrsErr = down;
    // Set in every case, yet the first two must end at their selection and not reach it.
    stores.getDataErr = down;
    // The fake delivers this sample before it reports the error, so in the "/d" case a point has
    // already been taken when the query fails.
    stores.samples = {{1, 1, 5, 1}};
    plogger::LogCapture log(Loggers());
    Query q(c.target);
    auto [points, errs] = getDataPoints(q.params, stores, stores);
    EXPECT_FALSE(errs.conflict) << c.target;
    EXPECT_EQ(errs.server.Text(), "store down") << c.target;
    EXPECT_TRUE(points.empty()) << c.target;
    const std::string line = testing::LineOf(log.Text(), c.logged);
    EXPECT_NE(line.find("ERROR"), std::string::npos) << c.target << "\n" << log.Text();
    EXPECT_NE(line.find("store down"), std::string::npos) << line;
  }
}

// A type repeated in the given list stays repeated, since only the filters' types are checked
// against the result; HOST, named by two filters, is added once.
TEST(TypesUnionTest, AddsTheFiltersTypesNotYetListed) {
  const std::vector<pcommon::RsrcId> filters = {
      {"HOST", "h-1", ""}, {"VM", "vm-1", "moid"}, {"HOST", "h-2", ""}, {"DVS", "d", ""}};
  EXPECT_EQ(typesUnion({"VM", "VM"}, filters),
            (std::vector<std::string>{"VM", "VM", "HOST", "DVS"}));
  EXPECT_EQ(typesUnion({}, {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace peldor::handlers
