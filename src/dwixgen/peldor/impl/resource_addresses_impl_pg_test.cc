// The resource-address and schema services over the stores of the test PostgreSQL, as the
// service runs them, and over stores that fail every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dwixgen/peldor/impl/logger.h"
#include "dwixgen/peldor/impl/resource_addresses_impl.h"
#include "dwixgen/peldor/impl/served_stores_pg_test_util.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "testing/failing_data_access.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dataaccessmgr::mixedmode::mixedtest::RegisteredCounter;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;
namespace storestest = dbs::storestest;

constexpr std::string_view kAddresses = "com.tuvora.peldor.resource_addresses";
constexpr std::string_view kSchemas = "com.tuvora.peldor.resource_address_schemas";

// The counter is looked up by its registered name and may already hold counts from earlier calls,
// so tests compare it with a value taken beforehand, never with a fixed number.
double Ghosts() { return RegisteredCounter(introspect::RegistryName(kGhostRsrcAddrCounterName)); }

// Takes the inside of a JSON object, so several filter members can be joined with commas in one
// call.
std::string Filter(std::string_view members) {
  return OptionalStruct("filter", "com.tuvora.peldor.resource_addresses.filter_spec", members);
}

// The token goes into the JSON text without escaping, so it must not hold quotes or backslashes.
// It stays a string, which lets a test send tokens that are not numbers.
std::string PageFilter(std::string_view page) {
  return Filter(R"("page":{"OPTIONAL":")" + std::string(page) + R"("})");
}

// Also unescaped, so an id must be free of quotes and backslashes.
std::string IdInput(std::string_view id) { return R"("id":")" + std::string(id) + R"(")"; }

// The ids of a listed page, in the answer's order.
std::vector<std::string> ListedIds(const dwixruntime::data::DataValuePtr& page) {
  std::vector<std::string> ids;
  for (const auto& addr : ItemsOf(FieldOf(page, "rsrc_addrs"))) {
    ids.push_back(TextOf(FieldOf(addr, "id")));
  }
  return ids;
}

// "key|type|id value|scheme" of each resource id of an address, sorted.
std::vector<std::string> Rids(const dwixruntime::data::DataValuePtr& addr) {
  std::vector<std::string> rids;
  for (const auto& rid : ItemsOf(FieldOf(addr, "resource_ids"))) {
    // Checked for each resource id read through this helper: the answer must leave the predicate
    // unset.
    EXPECT_EQ(FieldOf(rid, "predicate"), nullptr);
    rids.push_back(TextOf(FieldOf(rid, "key")) + "|" + TextOf(FieldOf(rid, "type")) + "|" +
                   TextOf(FieldOf(rid, "id_value")) + "|" + TextOf(FieldOf(rid, "scheme")));
  }
  // Sorting makes the comparison independent of the order in which the store returns the ids.
  std::sort(rids.begin(), rids.end());
  return rids;
}

// The number of times `text` stands in `log`.
size_t Occurrences(const std::string& log, std::string_view text) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" stands
  // twice in "aaa". An empty text must not be passed, as it matches at every position.
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// Adds address rows to the served stores, so that a test can choose how many addresses exist and
// which of them are ghosts.
class ResourceAddressesPgTest : public ServedStoresPgTest {
 protected:
  // Addresses 1 to `count`, each holding the VM "vm-<id>" (key "vm", scheme "moid"), but for the
  // ghosts, whose one resource id is gone.
  static void StoreAddresses(int count, const std::vector<int>& ghosts) {
    const std::string n = std::to_string(count);
    std::string ghostList;
    // Builds the comma-separated list for the DELETE, so {1, 450, 900} becomes "1,450,900". At
    // least one ghost is needed, since PostgreSQL rejects an empty IN ().
    for (int g : ghosts) ghostList += (ghostList.empty() ? "" : ",") + std::to_string(g);
    // Resource id and address share the number g. The DELETE removes only the rsrc_id row, while
    // the address keeps its array with the dangling number, and that is what makes it a ghost.
    storestest::ExecState(
        "INSERT INTO rsrc_id (id, key_, type_, id_value, scheme) SELECT g, 'vm', "
        "'VM', 'vm-' || g, 'moid' FROM generate_series(1, " +
        n + ") g; " +
        "INSERT INTO rsrc_addr (id, rsrc_ids) SELECT g, ARRAY[g]::bigint[] "
        "FROM generate_series(1, " +
        n + ") g; " + "DELETE FROM rsrc_id WHERE id IN (" + ghostList + ")");
  }
};

// Uses 903 addresses, three more than the page size of 900, with ghosts at the first, a middle and
// the last place of the first page. This shows that ghosts take up room in the page and that
// paging does not stall on one.
TEST_F(ResourceAddressesPgTest, AFullPageLeavesItsGhostsOutCountsThemAndLeadsOnFromItsLastId) {
  StoreAddresses(903, {1, 450, 900});
  const double ghostsBefore = Ghosts();
  plogger::LogCapture log(Loggers());

  auto first = Call(kAddresses, "list");
  ASSERT_TRUE(first.result.IsSuccess()) << first.body;
  const std::vector<std::string> ids = ListedIds(first.result.Output());
  // 900 ids are read and 3 of them are ghosts, which leaves 897 addresses, the first being 2 and
  // the last 899.
  ASSERT_EQ(ids.size(), 897u);
  EXPECT_EQ(ids.front(), "2");
  EXPECT_EQ(ids.back(), "899");
  for (const char* ghost : {"1", "450", "900"}) {
    EXPECT_EQ(std::find(ids.begin(), ids.end(), ghost), ids.end()) << ghost;
  }
  // The token is the 900th id, although that address is a ghost.
  EXPECT_EQ(TextOf(FieldOf(first.result.Output(), "next")), "900");
  // The counter and the debug line must agree: one step and one line for each ghost.
  EXPECT_EQ(Ghosts(), ghostsBefore + 3);
  EXPECT_EQ(Occurrences(log.Text(), "no resource Ids found"), 3u) << log.Text();
  EXPECT_NE(log.Text().find("resource address DbId"), std::string::npos) << log.Text();

  // Index 0 is address 2, because address 1 is a ghost and was left out.
  const auto addr = ItemsOf(FieldOf(first.result.Output(), "rsrc_addrs"))[0];
  EXPECT_EQ(Rids(addr), std::vector<std::string>{"vm|VM|vm-2|moid"});

  // Reading goes on strictly after 900. Only three ids remain, fewer than the page size, so there
  // is no further token, and no ghost lies in this range to move the counter.
  auto second = Call(kAddresses, "list", PageFilter("900"));
  ASSERT_TRUE(second.result.IsSuccess()) << second.body;
  EXPECT_EQ(ListedIds(second.result.Output()), (std::vector<std::string>{"901", "902", "903"}));
  EXPECT_EQ(FieldOf(second.result.Output(), "next"), nullptr) << second.body;
  EXPECT_EQ(Ghosts(), ghostsBefore + 3);

  // A token at or past the last id is valid: it gives an empty page without a token, not a
  // refusal. It need not name an existing address, as 100000 shows.
  for (std::string_view beyond : {"903", "100000"}) {
    auto past = Call(kAddresses, "list", PageFilter(beyond));
    ASSERT_TRUE(past.result.IsSuccess()) << past.body;
    EXPECT_TRUE(ListedIds(past.result.Output()).empty()) << beyond;
    EXPECT_EQ(FieldOf(past.result.Output(), "next"), nullptr) << beyond;
  }
}

// Runs each bad request through the service and checks the error kind, the message id, its
// arguments and, where a text is given, the English wording. Address 2 is stored as a ghost so
// that a single read of it can be compared with a read of the unknown id 99999.
TEST_F(ResourceAddressesPgTest, RefusalsNameTheirMessageAndArguments) {
  StoreAddresses(3, {2});
  struct Case {
    std::string_view service;
    std::string_view op;
    std::string members;
    Refusal want;
    // The English text as the client reads it, its arguments filled in.
    std::string_view text;
  };
  constexpr std::string_view kInvalidPage = "The page token is not valid.";
  constexpr std::string_view kDuplicateTypes =
      "The resource types of the filter must each be different.";
  constexpr std::string_view kInvalidResource =
      "A resource of the filter is not valid: write it as type.TYPE=ID or type.TYPE.SCHEME=ID.";
  // An empty text at the end of a case means that the wording is not checked, which is used where
  // another case already covers the same message.
  const std::vector<Case> cases = {
      {kAddresses,
       "list",
       PageFilter("0"),
       {"invalid_argument", "com.tuvora.peldor.filter_invalid_page", {}},
       kInvalidPage},
      {kAddresses,
       "list",
       PageFilter("-5"),
       {"invalid_argument", "com.tuvora.peldor.filter_invalid_page", {}},
       kInvalidPage},
      {kAddresses,
       "list",
       PageFilter("abc"),
       {"invalid_argument", "com.tuvora.peldor.filter_invalid_page", {}},
       kInvalidPage},
      {kAddresses,
       "list",
       Filter(R"("types":{"OPTIONAL":["VM","VM"]})"),
       {"invalid_argument", "com.tuvora.peldor.filter_duplicate_types", {}},
       kDuplicateTypes},
      {kAddresses,
       "list",
       Filter(R"("resources":{"OPTIONAL":["type.VM="]})"),
       {"invalid_argument", "com.tuvora.peldor.filter_invalid_resource", {}},
       kInvalidResource},
      {kAddresses,
       "list",
       Filter(R"("resources":{"OPTIONAL":["type.VM=vm-1","type.VM=vm-1"]})"),
       {"invalid_argument", "com.tuvora.peldor.filter_duplicate_resource_ids", {}},
       "The resources of the filter must each be different."},
      // The checks run in order: types, then resources, then the page.
      {kAddresses,
       "list",
       Filter(R"("types":{"OPTIONAL":["VM","VM"]},"resources":{"OPTIONAL":["x"]},)"
              R"("page":{"OPTIONAL":"0"})"),
       {"invalid_argument", "com.tuvora.peldor.filter_duplicate_types", {}},
       kDuplicateTypes},
      {kAddresses,
       "list",
       Filter(R"("resources":{"OPTIONAL":["x"]},"page":{"OPTIONAL":"0"})"),
       {"invalid_argument", "com.tuvora.peldor.filter_invalid_resource", {}},
       kInvalidResource},
      {kAddresses,
       "get",
       IdInput("abc"),
       {"invalid_argument", "com.tuvora.peldor.resource_address_id_invalid", {"abc"}},
       "The resource address id abc is not valid: it must be a whole number greater than 0."},
      {kAddresses,
       "get",
       IdInput("0"),
       {"invalid_argument", "com.tuvora.peldor.resource_address_id_invalid", {"0"}},
       ""},
      {kAddresses,
       "get",
       IdInput("-1"),
       {"invalid_argument", "com.tuvora.peldor.resource_address_id_invalid", {"-1"}},
       ""},
      {kAddresses,
       "get",
       IdInput("2"),
       {"not_found", "com.tuvora.peldor.resource_address_not_found", {"2"}},
       "No resource address has the id 2."},
      {kAddresses,
       "get",
       IdInput("99999"),
       {"not_found", "com.tuvora.peldor.resource_address_not_found", {"99999"}},
       ""},
      {kSchemas,
       "get",
       IdInput("abc"),
       {"invalid_argument", "com.tuvora.peldor.resource_address_schema_id_invalid", {"abc"}},
       "The resource address schema id abc is not valid: it must be a whole number greater "
       "than 0."},
      {kSchemas,
       "get",
       IdInput("0"),
       {"invalid_argument", "com.tuvora.peldor.resource_address_schema_id_invalid", {"0"}},
       ""},
  };
  // Taken after the rows are stored and before the first call, so the closing comparison covers
  // all the cases.
  const double ghostsBefore = Ghosts();
  for (const Case& c : cases) {
    const std::string what = std::string(c.service) + " " + std::string(c.op) + " " + c.members;
    auto reply = Call(c.service, c.op, c.members);
    ExpectRefusal(reply, c.want, what);
    // The error is read only from a refused reply; a call that wrongly succeeded is left to
    // ExpectRefusal to report.
    if (!c.text.empty() && !reply.result.IsSuccess()) {
      auto messages = MessagesOf(reply.result.Error());
      ASSERT_FALSE(messages.empty()) << what;
      EXPECT_EQ(messages[0].defaultMessage, c.text) << what;
    }
  }
  // A ghost read on its own is not found, not counted.
  EXPECT_EQ(Ghosts(), ghostsBefore);
}

// Address 7 holds two resource ids that differ in key and type, and address 8 holds one with
// neither key nor scheme. Together they cover the full and the sparse form of a stored id.
TEST_F(ResourceAddressesPgTest, GetAnswersTheIdAsWrittenWithTheStoredResourceIds) {
  storestest::ExecState(
      "INSERT INTO rsrc_id (id, key_, type_, id_value, scheme) VALUES "
      "(1, 'vm', 'VM', 'vm-1', 'moid'), (2, 'host', 'HOST', 'host-1', 'moid'), "
      "(3, '', 'HOST', 'host-9', ''); "
      "INSERT INTO rsrc_addr (id, rsrc_ids) VALUES (7, '{1,2}'), (8, '{3}')");
  // All three spellings parse to 7 and find the same row, yet each must come back exactly as it
  // was sent.
  for (std::string_view id : {"7", "+7", "007"}) {
    auto reply = Call(kAddresses, "get", IdInput(id));
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
    EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "id")), id);
    EXPECT_EQ(Rids(reply.result.Output()),
              (std::vector<std::string>{"host|HOST|host-1|moid", "vm|VM|vm-1|moid"}));
  }
  // No key and no scheme: both sent as empty texts.
  auto bare = Call(kAddresses, "get", IdInput("8"));
  ASSERT_TRUE(bare.result.IsSuccess()) << bare.body;
  EXPECT_EQ(Rids(bare.result.Output()), std::vector<std::string>{"|HOST|host-9|"});
}

// Pins down how filters combine. Every type and every resource named must be found in the same
// address, a resource matches on its type and id value, and the scheme is ignored. Values are
// compared as plain text, so case counts and pattern characters have no special meaning.
TEST_F(ResourceAddressesPgTest, FiltersMatchTypesAndIdValuesWhateverTheSchemeAndNothingElse) {
  // Address 12 is the only one with two resource ids, a VM and a HOST that share the value vm-1,
  // so it alone can satisfy filters that ask for both types. Addresses 15 to 18 hold
  // near-identical values; the doubled quote in the SQL stores a single one, as in o'k%.
  storestest::ExecState(
      "INSERT INTO rsrc_id (id, key_, type_, id_value, scheme) VALUES "
      "(1, 'vm', 'VM', 'vm-1', 'moid'), (2, 'vm', 'VM', 'vm-1', 'uuid'), "
      "(3, 'vm', 'VM', 'vm-2', 'moid'), (4, 'host', 'HOST', 'vm-1', 'moid'), "
      "(5, 'vm', 'VM', 'o''k%', 'moid'), (6, 'vm', 'VM', 'o''k%x', 'moid'), "
      "(7, 'vm', 'VM', 'o''kay', 'moid'), (8, 'vm', 'VM', 'O''K%', 'moid'); "
      "INSERT INTO rsrc_addr (id, rsrc_ids) VALUES (11, '{1}'), (12, '{2,4}'), (13, '{3}'), "
      "(14, '{4}'), (15, '{5}'), (16, '{6}'), (17, '{7}'), (18, '{8}')");
  struct Case {
    std::string members;
    std::vector<std::string> want;
  };
  // Asking for VM vm-1 gives 11 and 12 under any scheme; adding HOST vm-1 leaves 12, and adding VM
  // vm-2 leaves none. As a pattern, o'k% would also match 16 and 17, but only 15 is wanted. Empty
  // lists restrict nothing, so all eight addresses return. With page 14 and type VM, the answer
  // starts at 15.
  const std::vector<Case> cases = {
      {R"("resources":{"OPTIONAL":["type.VM.moid=vm-1"]})", {"11", "12"}},
      {R"("resources":{"OPTIONAL":["type.VM=vm-1"]})", {"11", "12"}},
      {R"("resources":{"OPTIONAL":["type.VM.other=vm-1"]})", {"11", "12"}},
      {R"("resources":{"OPTIONAL":["type.HOST=vm-1"]})", {"12", "14"}},
      {R"("resources":{"OPTIONAL":["type.VM=vm-1","type.HOST=vm-1"]})", {"12"}},
      {R"("resources":{"OPTIONAL":["type.VM=vm-1","type.VM=vm-2"]})", {}},
      {R"("resources":{"OPTIONAL":["type.VM=o'k%"]})", {"15"}},
      {R"("resources":{"OPTIONAL":["type.VM=o'k_"]})", {}},
      {R"("resources":{"OPTIONAL":["type.VM=%"]})", {}},
      {R"("types":{"OPTIONAL":["HOST"]})", {"12", "14"}},
      {R"("types":{"OPTIONAL":["VM","HOST"]})", {"12"}},
      {R"("types":{"OPTIONAL":["VM"]},"resources":{"OPTIONAL":["type.HOST=vm-1"]})", {"12"}},
      {R"("types":{"OPTIONAL":["VM'; DELETE FROM rsrc_addr; --"]})", {}},
      {R"("types":{"OPTIONAL":["%"]})", {}},
      {R"("types":{"OPTIONAL":[]},"resources":{"OPTIONAL":[]})",
       {"11", "12", "13", "14", "15", "16", "17", "18"}},
      {R"("page":{"OPTIONAL":"14"},"types":{"OPTIONAL":["VM"]})", {"15", "16", "17", "18"}},
  };
  for (const Case& c : cases) {
    auto reply = Call(kAddresses, "list", Filter(c.members));
    ASSERT_TRUE(reply.result.IsSuccess()) << c.members << ": " << reply.body;
    EXPECT_EQ(ListedIds(reply.result.Output()), c.want) << c.members;
    // Each answer is far below the page size, so none may carry a token.
    EXPECT_EQ(FieldOf(reply.result.Output(), "next"), nullptr) << c.members;
  }
  // All eight addresses must still be there, which shows that the type holding a DELETE statement
  // was compared as a value and not run.
  EXPECT_EQ(storestest::ColumnState("SELECT count(*) FROM rsrc_addr"),
            std::vector<std::string>{"8"});
}

// Schema 201 has three definitions, one of them with the query option SOMETHING, to show that
// stored options are passed on as they are. Schemas 202 and 203 are set up to yield no
// definitions.
TEST_F(ResourceAddressesPgTest, ASchemaListsItsDefinitionsInTheStoresOrder) {
  storestest::ExecState(
      "INSERT INTO rsrc_id_def (id, key_, type_, query_ops, parent) VALUES "
      "(101, 'host', 'HOST', 'EQUAL', ''), (102, 'vm', 'VM', 'EQUAL_ALL', 'host'), "
      "(103, 'disk', 'DISK', 'SOMETHING', 'vm'); "
      "INSERT INTO rsrc_id_schema (id, rsrc_id_defs) VALUES (201, '{101,102,103}'), "
      "(202, '{}'), (203, '{999}')");
  // The expected values come from the store itself, so the test checks that the service keeps the
  // store's order and values without fixing what that order is.
  auto [stored, err] = stores_.state->GetRidsById(201);
  ASSERT_FALSE(err) << err.Text();
  // Makes sure that there is something to compare; with an empty result the loop below would check
  // nothing.
  ASSERT_EQ(stored.size(), 3u);

  // The plus sign must survive in the answered id although both spellings read schema 201.
  for (std::string_view id : {"201", "+201"}) {
    auto reply = Call(kSchemas, "get", IdInput(id));
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
    EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "id")), id);
    auto schema = ItemsOf(FieldOf(reply.result.Output(), "schema"));
    ASSERT_EQ(schema.size(), stored.size()) << reply.body;
    for (size_t i = 0; i < stored.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(TextOf(FieldOf(schema[i], "key")), stored[i].Key);
      EXPECT_EQ(TextOf(FieldOf(schema[i], "type")), stored[i].RsrcType.str());
      EXPECT_EQ(TextOf(FieldOf(schema[i], "query_options")), stored[i].QueryOps);
    }
    // Two of the stored definitions have a parent, but the answer has no such field, so the word
    // must not appear anywhere in the body.
    EXPECT_EQ(reply.body.find("parent"), std::string::npos) << reply.body;
  }

  // Three ways to have no definitions: 202 lists none, 203 lists only 999, which is not stored,
  // and 99999 is no schema at all. The service answers them alike.
  for (std::string_view id : {"202", "203", "99999"}) {
    ExpectRefusal(
        Call(kSchemas, "get", IdInput(id)),
        {"not_found", "com.tuvora.peldor.resource_address_schema_not_found", {std::string(id)}},
        id);
  }
}

// Answers one page of ids; every other read fails.
class FailingAddressReads final : public dataaccesstest::FailingDataAccess {
 public:
  // The filters, the limit and the start id are ignored, so any list request gets the same ids.
  base::Result<std::vector<int64_t>> SelectRsrcAddrsPage(const std::vector<std::string>&,
                                                         const std::vector<pcommon::RsrcId>&, int,
                                                         int64_t) override {
    // Two ids get List past its first query and into its loop, where reading address 4 fails. That
    // is the only way to reach the second store failure of List.
    return {{4, 5}, {}};
  }
};

// Covers each store read of the two services once, List having two. The client must get the
// message of the operation, while the log line tells which read failed.
TEST(ResourceAddressesStoreFailureTest, EachReadAnswersItsOwnMessageAndLogsTheCause) {
  auto failing = std::make_shared<dataaccesstest::FailingDataAccess>();
  // The same failing object fills all three store places, so the outcome does not depend on which
  // store a service reads from.
  ServedImpls served({failing, failing, failing});
  auto pageOnly = std::make_shared<FailingAddressReads>();
  ServedImpls servedPage({pageOnly, pageOnly, pageOnly});
  struct Case {
    // Points to one of the two local objects above, which must outlive the cases.
    ServedImpls* served;
    std::string_view service;
    std::string_view op;
    std::string members;
    Refusal want;
    std::string_view log;
  };
  // The first two cases expect the same message id and differ only in the log line, since both
  // failures belong to one list call.
  const std::vector<Case> cases = {
      {&served,
       kAddresses,
       "list",
       "",
       {"error", "com.tuvora.peldor.resource_address_list_failed", {}},
       "could not get dbids of resource addresses with filter from database"},
      {&servedPage,
       kAddresses,
       "list",
       "",
       {"error", "com.tuvora.peldor.resource_address_list_failed", {}},
       "could not get the resource ids of a resource address from database"},
      {&served,
       kAddresses,
       "get",
       IdInput("5"),
       {"error", "com.tuvora.peldor.resource_address_get_failed", {"5"}},
       "Could not get RsrcIds from database."},
      {&served,
       kSchemas,
       "get",
       IdInput("6"),
       {"error", "com.tuvora.peldor.resource_address_schema_get_failed", {"6"}},
       "could not get resource id definitions from database"},
  };
  for (const Case& c : cases) {
    // Created anew for each case, so a line logged by an earlier case cannot satisfy a later
    // check.
    plogger::LogCapture log(Loggers());
    auto reply = c.served->Call(c.service, c.op, c.members);
    const std::string what = std::string(c.service) + " " + std::string(c.op);
    ExpectRefusal(reply, c.want, what);
    // The two checks belong together: the failing store's own error text must stay out of the
    // reply, and the line that names the failed read must be in the log.
    EXPECT_EQ(reply.body.find("not scripted"), std::string::npos) << reply.body;
    EXPECT_NE(log.Text().find(c.log), std::string::npos) << what << ": " << log.Text();
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
