/*
 * Checks the row conversion, the address list and the single read against FakeStores, an in-memory
 * store whose `calls` record shows which store methods ran and in what order. Estate seeds it with
 * addresses 1 and 3 and the ghost 2, CountingCounter adds up the ghosts met, and Describe turns an
 * address into one line of text to compare. Each case builds its own stores and counter, so no
 * count or call carries over.
 */
#include "handlers/rsrc_addrs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/http/status_error.h"
#include "handlers/fake_stores_test_util.h"
#include "handlers/logger.h"
#include "handlers/params_by_prefix.h"
#include "handlers/request_test_util.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "testing/log_lines.h"

namespace peldor::handlers {
namespace {

using testutil::FakeStores;

// Sums the increments in a public field the tests read directly. It starts at 0, so after a single
// call `total` is the number of ghosts that call met.
class CountingCounter final : public introspect::Counter {
 public:
  const std::string& GetName() const override { return name_; }
  void Inc(double v) override { total += v; }
  double total = 0;

 private:
  std::string name_ = "ghosts";
};

// Takes its arguments in the order type, id, scheme, key, while Describe prints type, key, scheme,
// id: Row("VM", "vm-1", "moid", "vm") comes out as "VM/vm/moid/vm-1".
dbs::DbsRsrcId Row(const char* type, const char* id, const char* scheme, const char* key) {
  dbs::DbsRsrcId row;
  row.RsrcType = type;
  row.IdValue = id;
  row.Scheme = scheme;
  row.Key = key;
  return row;
}

// "id:[type/key/scheme/id value ...]" per address.
std::string Describe(const rest::models::RsrcAddr& a) {
  std::string out = a.Id.value + ":[";
  // Resource, each element and IdValue are dereferenced unchecked, so the address must have them
  // all set, as those built from rows do.
  for (const auto& r : *a.Resource) {
    // An empty scheme leaves two slashes in a row ("HOST/host//h-1"), a predicate that is set
    // would show as "?", and each entry ends in a space, hence the blank before the closing
    // bracket.
    out += r->Type.value + "/" + r->Key.value + "/" + r->Scheme.value + "/" + *r->IdValue +
           (r->Predicate.value.empty() ? "" : "?") + " ";
  }
  return out + "]";
}

FakeStores Estate() {
  FakeStores stores;
  stores.rsrcAddrs = {{1, {Row("VM", "vm-1", "moid", "vm"), Row("HOST", "h-1", "", "host")}},
                      {3, {Row("HOST", "h-1", "", "host")}}};
  // The selected ids are set apart from the rows, which is what lets the store select 2 and then
  // find nothing to read for it.
  stores.selectedRsrcAddrs = {1, 2, 3};  // 2 is a ghost
  return stores;
}

TEST(DbsRidsToModelsRidsTest, OneRecordPerRowInRowOrder) {
  const rest::models::RsrcIDList rids =
      dbsRidsToModelsRids({Row("VM", "vm-1", "moid", "vm"), Row("HOST", "", "", "")});
  ASSERT_TRUE(rids);
  ASSERT_EQ(rids->size(), 2u);
  EXPECT_EQ((*rids)[0], (rest::models::RsrcID{.IdValue = "vm-1",
                                              .Key = rest::models::RsrcKey("vm"),
                                              .Predicate = {},
                                              .Scheme = rest::models::IDScheme("moid"),
                                              .Type = rest::models::RsrcType("VM")}));
  // Empty texts in a row give an IdValue that is present but empty, not a missing one, while the
  // key and scheme equal their default values.
  EXPECT_EQ((*rids)[1], (rest::models::RsrcID{.IdValue = "",
                                              .Key = {},
                                              .Predicate = {},
                                              .Scheme = {},
                                              .Type = rest::models::RsrcType("HOST")}));
  // No rows still give a list that is present, with no elements, rather than an absent one.
  EXPECT_EQ(dbsRidsToModelsRids({}),
            rest::models::RsrcIDList(std::vector<std::optional<rest::models::RsrcID>>{}));
}

TEST(ListRsrcAddrsTest, ListsTheSelectedAddressesWithoutGhosts) {
  FakeStores stores = Estate();
  CountingCounter ghosts;
  // The capture has to be in place before the call, since the ghost's debug line is written while
  // the list is being built.
  plogger::LogCapture log(Loggers());
  const base::http::Request request =
      testutil::RequestFor("/stats/rsrc-addrs?types=VM,HOST&type.HOST=h-1");
  // The types are taken from the last argument and not from the query, so the test gives the same
  // list in both places.
  auto [list, err] = listRsrcAddrs(stores, ghosts, request, "VM,HOST");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Describe(list[0]), "1:[VM/vm/moid/vm-1 HOST/host//h-1 ]");
  EXPECT_EQ(Describe(list[1]), "3:[HOST/host//h-1 ]");
  // Three ids are selected and read, two are answered, and the one left over, 2, is counted.
  EXPECT_EQ(ghosts.total, 1);
  // The filters' types are not added to the types.
  EXPECT_EQ(stores.calls,
            (std::vector<std::string>{"SelectRsrcAddrs([VM HOST],<HOST,h-1,>)", "GetRsrcAddr(1)",
                                      "GetRsrcAddr(2)", "GetRsrcAddr(3)"}));
  const std::string line = testing::LineOf(log.Text(), "No Resource Ids found.");
  EXPECT_NE(line.find("DEBUG"), std::string::npos) << log.Text();
  EXPECT_NE(line.find("\"Resource Address Id\": \"2\""), std::string::npos) << line;
}

// An empty `want` marks input that is accepted: "VM,vm" passes because types are compared with
// their case. The other cases cover a repeated type, filter keys that do not parse, a semicolon in
// the query and a repeated filter.
TEST(ListRsrcAddrsTest, RefusesDuplicatesAndMalformedFilters) {
  const struct {
    std::string target;
    std::optional<std::string> types;
    std::string want;
  } cases[] = {
      {"/stats/rsrc-addrs?types=HOST,HOST", "HOST,HOST",
       R"(Filter-params issue: types=T1,T2 dups: []string{"HOST", "HOST"}")"},
      {"/stats/rsrc-addrs?types=VM,vm", "VM,vm", ""},
      {"/stats/rsrc-addrs?type.=x", std::nullopt, std::string(kExpectedQueryFormat)},
      {"/stats/rsrc-addrs?a.b=1", std::nullopt, std::string(kExpectedQueryFormat)},
      {"/stats/rsrc-addrs?type.VM=x;y", std::nullopt, "invalid semicolon separator in query"},
      {"/stats/rsrc-addrs?type.VM=vm-1&type.VM=vm-1", std::nullopt,
       R"(Filter-params issue: typeXYZs=T1,T2 dups: []pcommon.RsrcId{)"
       R"(pcommon.RsrcId{RsrcType:"VM", IdValue:"vm-1", Scheme:""}, )"
       R"(pcommon.RsrcId{RsrcType:"VM", IdValue:"vm-1", Scheme:""}}")"},
  };
  for (const auto& c : cases) {
    FakeStores stores = Estate();
    CountingCounter ghosts;
    auto [list, err] = listRsrcAddrs(stores, ghosts, testutil::RequestFor(c.target), c.types);
    EXPECT_EQ(err.Text(), c.want) << c.target;
    // The accepted case ends here: it has no error to take a status from, and it does reach the
    // store.
    if (c.want.empty()) continue;
    EXPECT_EQ(base::http::StatusOf(err), 409) << c.target;
    // No recorded call proves that the refusal came before the store was asked for anything.
    EXPECT_TRUE(stores.calls.empty()) << c.target;
  }
}

// The first round fails the select; the second lets it succeed and fails the row read that
// follows. Neither error carries a status of its own, so both answer 500.
TEST(ListRsrcAddrsTest, StoreFailuresFailTheWholeList) {
  for (const bool selectFails : {true, false}) {
    FakeStores stores = Estate();
    (selectFails ? stores.selectRsrcAddrsErr : stores.getRsrcAddrErr) = base::Error::New("down");
    CountingCounter ghosts;
    auto [list, err] = listRsrcAddrs(stores, ghosts, testutil::RequestFor("/x"), std::nullopt);
    EXPECT_EQ(err.Text(), "down");
    EXPECT_EQ(base::http::StatusOf(err), 500);
    EXPECT_TRUE(list.empty());
  }
}

// Ids 2 and 9 end alike, because a single read looks only at the rows and not at the selected ids.
// Text that does not parse is refused before the store is asked, so its ghost count stays 0.
TEST(ReadRsrcAddrTest, AnswersByTheParsedId) {
  const struct {
    std::string id;
    int status;  // 200 for an answer
    std::string want;
    double ghosts;
  } cases[] = {
      {"1", 200, "1:[VM/vm/moid/vm-1 HOST/host//h-1 ]", 0},
      {"+3", 200, "3:[HOST/host//h-1 ]", 0},
      {"003", 200, "3:[HOST/host//h-1 ]", 0},
      {"2", 404, "Object not found", 1},
      {"9", 404, "Object not found", 1},
      {"abc", 409, R"(strconv.ParseInt: parsing "abc": invalid syntax)", 0},
      {"99999999999999999999", 409,
       R"(strconv.ParseInt: parsing "99999999999999999999": value out of range)", 0},
  };
  for (const auto& c : cases) {
    FakeStores stores = Estate();
    CountingCounter ghosts;
    auto [addr, err] = readRsrcAddr(stores, ghosts, c.id);
    if (c.status == 200) {
      EXPECT_FALSE(err) << c.id << ": " << err.Text();
      EXPECT_EQ(Describe(addr), c.want) << c.id;
    } else {
      EXPECT_EQ(base::http::StatusOf(err), c.status) << c.id;
      EXPECT_EQ(err.Text(), c.want) << c.id;
    }
    EXPECT_EQ(ghosts.total, c.ghosts) << c.id;
  }
  FakeStores failing = Estate();
  failing.getRsrcAddrErr = base::Error::New("Error: Bad input");
  CountingCounter ghosts;
  // "0" parses, so the error can only come from the store. Its text speaks of bad input, yet the
  // status is 500: the status follows where the error arose, not what it says.
  const base::Error err = readRsrcAddr(failing, ghosts, "0").err;
  EXPECT_EQ(base::http::StatusOf(err), 500);
  EXPECT_EQ(err.Text(), "Error: Bad input");
}

}  // namespace
}  // namespace peldor::handlers
