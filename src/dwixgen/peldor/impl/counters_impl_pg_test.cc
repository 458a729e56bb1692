// The counter, counter-metadata and counter-set services over the state store of the test
// PostgreSQL, and over stores that fail every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dwix/util/logger.h"
#include "dwixgen/peldor/impl/counters_impl.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixgen/peldor/impl/served_stores_pg_test_util.h"
#include "plogger/log_capture.h"
#include "testing/failing_data_access.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::TextOf;
using dwixruntime::provider::TextsOf;
namespace storestest = dbs::storestest;

constexpr std::string_view kCounters = "com.tuvora.peldor.counters";
constexpr std::string_view kMetadata = "com.tuvora.peldor.counter_metadata";
constexpr std::string_view kCounterSets = "com.tuvora.peldor.counter_sets";

// The members are passed as raw text, so each caller writes its optional values out itself, in the
// {"OPTIONAL":...} form.
std::string CountersFilter(std::string_view members) {
  return OptionalStruct("filter", "com.tuvora.peldor.counters.filter_spec", members);
}

// The cid stands beside the filter, not inside it. An empty cid is still sent, as an empty text,
// and so reaches the service's own check for it.
std::string MetadataFilter(std::string_view cid, std::string_view members) {
  return R"("cid":")" + std::string(cid) + R"(",)" +
         OptionalStruct("filter", "com.tuvora.peldor.counter_metadata.filter_spec", members);
}

// "cid|metric|schema" of each listed counter, in the answer's order.
std::vector<std::string> CounterRows(const dwixruntime::data::DataValuePtr& out) {
  std::vector<std::string> rows;
  for (const auto& item : ItemsOf(out)) {
    // Joining the fields lets a test sort and compare whole rows. The schema comes last so that a
    // prefix check can leave it open.
    rows.push_back(TextOf(FieldOf(item, "cid")) + "|" + TextOf(FieldOf(item, "metric")) + "|" +
                   TextOf(FieldOf(item, "resource_address_schema")));
  }
  return rows;
}

// "mid status" of each listed edition.
std::vector<std::string> Editions(const dwixruntime::data::DataValuePtr& out) {
  std::vector<std::string> editions;
  for (const auto& item : ItemsOf(out)) {
    // The order of the answer is kept, so comparing the whole list also checks the order of the
    // editions.
    editions.push_back(TextOf(FieldOf(item, "mid")) + " " + TextOf(FieldOf(item, "status")));
  }
  return editions;
}

// Stores five counters under four ids, all of one host provider. The tests rely on these numbers:
// adding a counter here changes the expected row counts below.
class CountersPgTest : public ServedStoresPgTest {
 protected:
  void SetUp() override {
    ServedStoresPgTest::SetUp();
    // A skip or fatal failure in the base only leaves the base's own SetUp. Without this check the
    // inserts below would run although the stores may not be ready.
    if (IsSkipped() || HasFatalFailure()) return;
    dbs::Provider host;
    host.RsrcId = {"HOST", "host-1", "moid"};
    // The provider goes in first because the counters refer to its id.
    ASSERT_FALSE(stores_.state->InsertProvider(host));
    // One counter id under two schemas: the editions of the first are the ones answered.
    StoreCounter(*stores_.state, host.Id, "cpu.usage", "cpu.usage.average", {"HOST"},
                 {{1, "CURRENT"}, {2, "DEFAULT"}, {3, "DEPRECATED"}});
    // Mid 9 exists on this second counter only, and it is a DEFAULT edition as well. An answer
    // that looked past the first counter would therefore show it.
    StoreCounter(*stores_.state, host.Id, "cpu.usage", "cpu.usage.average", {"VM", "HOST"},
                 {{9, "DEFAULT"}});
    // Stored for HOST alone, like the first cpu.usage counter; the list test takes the text of
    // that schema from here.
    StoreCounter(*stores_.state, host.Id, "mem.used", "mem.used", {"HOST"});
    StoreCounter(*stores_.state, host.Id, "net.rx", "net.rx_bytes", {"VM"});
    StoreCounter(*stores_.state, host.Id, "disk.free", "disk.free", {"HOST"});
    // Providers cannot report such names; a store written by other means can hold them.
    storestest::ExecState(
        "UPDATE counter SET metric = 'mem used' WHERE cid = 'mem.used'; "
        "UPDATE counter SET metric = 'disk%free' WHERE cid = 'disk.free'");
  }
};

TEST_F(CountersPgTest, RefusalsNameTheirMessageAndArguments) {
  struct Case {
    std::string_view service;
    std::string_view op;
    std::string members;
    Refusal want;
  };
  // Each refusal is given as error, message id and arguments. The lower-case "default" shows that
  // a status is matched by exact case. Mid 9 is stored, but for the second cpu.usage counter, so
  // its refusal shows that the search stays with the first.
  const std::vector<Case> cases = {
      {kCounters,
       "list",
       CountersFilter(R"("types":{"OPTIONAL":["HOST","HOST"]})"),
       {"invalid_argument", "com.tuvora.peldor.counters_list_duplicate_types", {}}},
      {kCounters,
       "get",
       R"("cid":"")",
       {"invalid_argument", "com.tuvora.peldor.counters_get_cid_empty", {}}},
      {kCounters,
       "get",
       R"("cid":"no.such")",
       {"not_found", "com.tuvora.peldor.counters_get_not_found", {"no.such"}}},
      {kMetadata,
       "list",
       MetadataFilter("cpu.usage", R"("status":{"OPTIONAL":"default"})"),
       {"invalid_argument", "com.tuvora.peldor.counter_metadata_status_invalid", {"default"}}},
      {kMetadata,
       "list",
       MetadataFilter("", ""),
       {"invalid_argument", "com.tuvora.peldor.counter_metadata_cid_empty", {}}},
      {kMetadata,
       "get_default",
       R"("cid":"")",
       {"invalid_argument", "com.tuvora.peldor.counter_metadata_cid_empty", {}}},
      {kMetadata,
       "get",
       R"("cid":"cpu.usage","mid":"abc")",
       {"invalid_argument", "com.tuvora.peldor.counter_metadata_mid_invalid", {"abc"}}},
      {kMetadata,
       "get",
       R"("cid":"no.such","mid":"1")",
       {"not_found", "com.tuvora.peldor.counter_metadata_not_found_cid_invalid", {"no.such"}}},
      {kMetadata,
       "get",
       R"("cid":"cpu.usage","mid":"9")",
       {"not_found", "com.tuvora.peldor.counter_metadata_not_found_mid_invalid", {"9"}}},
  };
  for (const Case& c : cases) {
    // The service, operation and members together tell the cases of the table apart.
    ExpectRefusal(Call(c.service, c.op, c.members), c.want,
                  std::string(c.service) + " " + std::string(c.op) + " " + c.members);
  }
}

TEST_F(CountersPgTest, CountersListSelectsByIdMetricAndTypesAndBringsEverySchemaOfAMatch) {
  // The schema's text is taken from an answer, not written as a constant. As mem.used covers HOST
  // alone, it is also the schema that the first cpu.usage counter must show.
  const std::string hostSchema = TextOf(FieldOf(
      Call(kCounters, "get", R"("cid":"mem.used")").result.Output(), "resource_address_schema"));
  // With an empty text, the lookup further down would accept a row that has no schema.
  ASSERT_FALSE(hostSchema.empty());

  // An empty list of types filters nothing. With no cid and no metric either, the service takes
  // its unfiltered path and returns all five counters.
  auto all = Call(kCounters, "list", CountersFilter(R"("types":{"OPTIONAL":[]})"));
  ASSERT_TRUE(all.result.IsSuccess()) << all.body;
  EXPECT_EQ(CounterRows(all.result.Output()).size(), 5u);

  auto byCid = Call(kCounters, "list", CountersFilter(R"("cid":{"OPTIONAL":"cpu.usage"})"));
  ASSERT_TRUE(byCid.result.IsSuccess()) << byCid.body;
  const std::vector<std::string> cpu = CounterRows(byCid.result.Output());
  ASSERT_EQ(cpu.size(), 2u);
  // Both rows have the same id and metric, so they can differ only in their schema.
  EXPECT_NE(cpu[0], cpu[1]);

  // Matched through its VM schema, cpu.usage brings its HOST-only counter too.
  auto byType = Call(kCounters, "list", CountersFilter(R"("types":{"OPTIONAL":["VM"]})"));
  ASSERT_TRUE(byType.result.IsSuccess()) << byType.body;
  std::vector<std::string> vmRows = CounterRows(byType.result.Output());
  // Sorting gives the rows fixed places: both cpu.usage rows come before net.rx, whatever order
  // the store returned them in.
  std::sort(vmRows.begin(), vmRows.end());
  // Two rows of cpu.usage and one of net.rx; mem.used and disk.free have no schema with VM and
  // must stay out.
  ASSERT_EQ(vmRows.size(), 3u) << ::testing::PrintToString(vmRows);
  EXPECT_TRUE(vmRows[0].starts_with("cpu.usage|cpu.usage.average|")) << vmRows[0];
  EXPECT_TRUE(vmRows[1].starts_with("cpu.usage|cpu.usage.average|")) << vmRows[1];
  // The HOST-only row is searched by its full text, because which of the first two places it takes
  // depends on the text of the schemas.
  EXPECT_NE(std::find(vmRows.begin(), vmRows.end(), "cpu.usage|cpu.usage.average|" + hostSchema),
            vmRows.end())
      << ::testing::PrintToString(vmRows);
  EXPECT_TRUE(vmRows[2].starts_with("net.rx|net.rx_bytes|")) << vmRows[2];

  // The star is the wildcard of the filter: cpu.* matches cpu.usage.average, which is stored under
  // two schemas.
  auto byPattern = Call(kCounters, "list", CountersFilter(R"("metric":{"OPTIONAL":"cpu.*"})"));
  ASSERT_TRUE(byPattern.result.IsSuccess()) << byPattern.body;
  EXPECT_EQ(CounterRows(byPattern.result.Output()).size(), 2u);

  // Pattern characters of the store's matching are no wildcards here, even where a stored metric
  // holds them.
  for (std::string_view metric : {"mem used", "net.rx_bytes", "disk%free", "%", "net.rx_byte_"}) {
    // The first three are metrics exactly as stored, and they still select nothing. The last two
    // would match in an SQL LIKE, where % stands for any text and _ for any one character, so
    // net.rx_byte_ would find net.rx_bytes.
    auto reply = Call(kCounters, "list",
                      CountersFilter(R"("metric":{"OPTIONAL":")" + std::string(metric) + R"("})"));
    ASSERT_TRUE(reply.result.IsSuccess()) << metric << ": " << reply.body;
    // A filter without a match is a success with an empty list, not a refusal.
    EXPECT_TRUE(ItemsOf(reply.result.Output()).empty()) << metric << ": " << reply.body;
  }
}

TEST_F(CountersPgTest, CounterMetadataAnswersFromTheFirstCounterOfAnId) {
  // Two captures are needed because the records come from two loggers: listing logs through
  // dwix::util, while a missing default edition is logged by this package.
  plogger::LogCapture utilLog(dwix::util::Loggers());
  plogger::LogCapture implLog(Loggers());

  // An empty status selects editions of every status. Mid 9 is absent from the answer because it
  // belongs to the second counter.
  auto all = Call(kMetadata, "list", MetadataFilter("cpu.usage", R"("status":{"OPTIONAL":""})"));
  ASSERT_TRUE(all.result.IsSuccess()) << all.body;
  EXPECT_EQ(Editions(all.result.Output()),
            (std::vector<std::string>{"1 CURRENT", "2 DEFAULT", "3 DEPRECATED"}));
  // The comparison above does not stop the test when it fails, so at() is used: on an empty list
  // it throws, where an index would be undefined.
  const auto first = ItemsOf(all.result.Output()).at(0);
  EXPECT_EQ(TextOf(FieldOf(first, "cid")), "cpu.usage");
  EXPECT_EQ(TextOf(FieldOf(first, "type")), "RATE");
  EXPECT_EQ(TextOf(FieldOf(first, "units")), "PERCENT");
  EXPECT_EQ(TextOf(FieldOf(first, "scale")), "ONE");
  EXPECT_EQ(FieldOf(first, "pid"), nullptr);
  // Two counters under one id raise a warning in the log, yet the call succeeds.
  EXPECT_NE(utilLog.Text().find("There exists more than one counter for the provided"),
            std::string::npos)
      << utilLog.Text();

  auto deprecated =
      Call(kMetadata, "list", MetadataFilter("cpu.usage", R"("status":{"OPTIONAL":"DEPRECATED"})"));
  ASSERT_TRUE(deprecated.result.IsSuccess()) << deprecated.body;
  EXPECT_EQ(Editions(deprecated.result.Output()), (std::vector<std::string>{"3 DEPRECATED"}));

  // Mid 9 is a DEFAULT edition too, but of the second counter, so mid 2 stands alone.
  auto defaults = Call(kMetadata, "get_default", R"("cid":"cpu.usage")");
  ASSERT_TRUE(defaults.result.IsSuccess()) << defaults.body;
  EXPECT_EQ(Editions(defaults.result.Output()), (std::vector<std::string>{"2 DEFAULT"}));

  auto one = Call(kMetadata, "get", R"("cid":"cpu.usage","mid":"3")");
  ASSERT_TRUE(one.result.IsSuccess()) << one.body;
  EXPECT_EQ(TextOf(FieldOf(one.result.Output(), "status")), "DEPRECATED");

  // These two operations answer an unknown id with an empty list, whereas get refuses the same id
  // as not found.
  for (std::string_view op : {"list", "get_default"}) {
    auto none = Call(kMetadata, op, R"("cid":"no.such")");
    ASSERT_TRUE(none.result.IsSuccess()) << op << ": " << none.body;
    EXPECT_TRUE(ItemsOf(none.result.Output()).empty()) << op;
  }
  // The record stems from get_default on no.such: the reply was a success, but the empty result is
  // still logged. The earlier call for cpu.usage found an edition and logs no such record.
  EXPECT_NE(implLog.Text().find("could not get default counter metadata"), std::string::npos);
}

TEST_F(CountersPgTest, CounterSetsAreTheManagersWithAbsentMidsLeftOut) {
  // Counter sets are kept in the core store, while the counters of the other tests are in the
  // state store.
  auto manager = cntrsetmgr::New(stores_.core);
  dbs::CounterSet set;
  // The last member tells whether a mid is present. For mem.used it is false, so its 0 must not
  // appear in the answer as a mid of "0".
  set.Counters = std::vector<dbs::AcqSpecCidMid>{{"cpu.usage", 7, true}, {"mem.used", 0, false}};
  set.Memo = "mixed";
  auto [id, err] = stores_.core->InsertCounterSet(set);
  ASSERT_FALSE(err) << err.Text();

  // Serves the counter sets alone, over the manager made above, so the set inserted here is the
  // one the calls can see.
  auto served =
      ServeOverLoopback({NewCounterSetsApiInterface(std::make_shared<CounterSetsImpl>(manager))});
  auto get = served->Call(kCounterSets, "get",
                          OperationInput(R"("counter_set":")" + std::to_string(id) + R"(")"));
  ASSERT_TRUE(get.result.IsSuccess()) << get.body;
  EXPECT_EQ(TextOf(FieldOf(get.result.Output(), "id")), std::to_string(id));
  auto counters = ItemsOf(FieldOf(get.result.Output(), "counters"));
  // The size is asserted first because the checks below index both entries.
  ASSERT_EQ(counters.size(), 2u);
  EXPECT_EQ(TextOf(FieldOf(counters[0], "cid")), "cpu.usage");
  EXPECT_EQ(TextOf(FieldOf(counters[0], "mid")), "7");
  EXPECT_EQ(FieldOf(counters[1], "mid"), nullptr) << get.body;

  auto list = served->Call(kCounterSets, "list", OperationInput(""));
  ASSERT_TRUE(list.result.IsSuccess()) << list.body;
  std::vector<std::string> ids;
  for (const auto& s : ItemsOf(list.result.Output())) ids.push_back(TextOf(FieldOf(s, "id")));
  // Other sets may already be stored, so only the place of the new one is checked: it comes last.
  EXPECT_EQ(ids.back(), std::to_string(id));

  // None of these is a positive number, so the refusal comes from reading the id, before the
  // manager is asked.
  for (std::string_view bad : {"0", "-2", "x"}) {
    ExpectRefusal(
        served->Call(kCounterSets, "get",
                     OperationInput(R"("counter_set":")" + std::string(bad) + R"(")")),
        {"invalid_argument", "com.tuvora.peldor.counter_set_id_invalid", {std::string(bad)}}, bad);
  }
  // A well-formed id beyond the one just inserted passes the id check and fails only at the
  // lookup.
  const std::string unknown = std::to_string(id + 1000);
  ExpectRefusal(
      served->Call(kCounterSets, "get", OperationInput(R"("counter_set":")" + unknown + R"(")")),
      {"not_found", "com.tuvora.peldor.counter_set_not_found", {unknown}}, unknown);
}

TEST(CountersStoreFailureTest, EachReadAnswersItsOwnMessageAndLogsTheCause) {
  // One failing object takes the place of all three stores, so this test needs neither the
  // database nor the fixture.
  auto failing = std::make_shared<dataaccesstest::FailingDataAccess>();
  ServedImpls served({failing, failing, failing});
  struct Case {
    std::string_view service;
    std::string_view op;
    std::string members;
    Refusal want;
    std::string_view log;
  };
  // The two list cases of the counters share one message but reach different reads, which only the
  // log text tells apart. Metadata get is the one case whose message carries arguments, the cid
  // and the mid as sent.
  const std::vector<Case> cases = {
      {kCounters,
       "list",
       "",
       {"error", "com.tuvora.peldor.counters_list_failed", {}},
       "could not get counters from database"},
      {kCounters,
       "list",
       CountersFilter(R"("cid":{"OPTIONAL":"cpu.usage"})"),
       {"error", "com.tuvora.peldor.counters_list_failed", {}},
       "could not get cidmids with filter provided from database"},
      {kCounters,
       "get",
       R"("cid":"cpu.usage")",
       {"error", "com.tuvora.peldor.counters_get_failed", {}},
       "could not get counter from database"},
      {kMetadata,
       "list",
       MetadataFilter("cpu.usage", ""),
       {"error", "com.tuvora.peldor.counter_metadata_list_failed", {}},
       "could not get counter from database"},
      {kMetadata,
       "get_default",
       R"("cid":"cpu.usage")",
       {"error", "com.tuvora.peldor.counter_metadata_get_default_failed", {}},
       "could not get default counter metadata"},
      {kMetadata,
       "get",
       R"("cid":"cpu.usage","mid":"1")",
       {"error", "com.tuvora.peldor.counter_metadata_get_failed", {"cpu.usage", "1"}},
       "could not get counter from database"},
  };
  for (const Case& c : cases) {
    // The captures are made anew for each case, so a record left by an earlier case cannot satisfy
    // the check of a later one.
    plogger::LogCapture implLog(Loggers());
    plogger::LogCapture utilLog(dwix::util::Loggers());
    auto reply = served.Call(c.service, c.op, c.members);
    const std::string what = std::string(c.service) + " " + std::string(c.op);
    ExpectRefusal(reply, c.want, what);
    // The cause belongs in the log, so its text must not turn up in the reply.
    EXPECT_EQ(reply.body.find("not scripted"), std::string::npos) << reply.body;
    // The logs are joined because the record may come from either logger; for the metadata list it
    // is written by the helper in dwix::util.
    const std::string logs = implLog.Text() + utilLog.Text();
    EXPECT_NE(logs.find(c.log), std::string::npos) << what << ": " << logs;
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
