// The status and catalogue services over the cache-only stores (SQLite) and over stores that fail
// every read.
#include "dwixgen/peldor/impl/catalogue_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "cache/logger.h"
#include "dataaccessmgr/cachemode/cache_mode.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixgen/peldor/impl/served_impls_test_util.h"
#include "plogger/log_capture.h"
#include "testing/failing_data_access.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;
using dwixruntime::provider::TextsOf;

// Counts matches at every position, overlapping ones included, since each search resumes one
// character after the last hit: "aa" is found twice in "aaa".
size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Gives each test freshly started cache-only stores. The services under test and the seeding code
// share these stores, so a row seeded here is visible to the next call.
class CacheOnlyTest : public ::testing::Test {
 protected:
  static cache::Options OwnDatabases() {
    // The counter outlives the fixtures, so every one started in this process gets a different
    // database name prefix and tests do not see each other's rows.
    static std::atomic<int> made{0};
    cache::Options options;
    options.dbNamePrefix = "catalogue-impl" + std::to_string(++made) + "-";
    return options;
  }

  dwix::common::Repository Repository() const { return {stores.core, stores.state, stores.ts}; }

  // Takes the provider by reference because the insert fills in its Id, which the tests then use
  // for counters and comparisons.
  void Seed(dbs::Provider& p) { ASSERT_FALSE(stores.state->InsertProvider(p)); }

  dataaccessmgr::cachemode::Stores stores = dataaccessmgr::cachemode::Start(
      base::Context::Background(), "OrlakAgentPlatform", OwnDatabases());
};

TEST_F(CacheOnlyTest, TheCataloguesAnswerFromTheCache) {
  // Served before anything is seeded: the services read the store at each call, so later rows
  // still appear.
  ServedImpls served(Repository());
  EXPECT_TRUE(ItemsOf(served.Call("com.tuvora.peldor.metrics", "list").result.Output()).empty());

  dbs::Provider bare;
  bare.RsrcId = {"HOST", "host-9", ""};
  bare.Metadata = "{}";  // the cache takes only a JSON object
  Seed(bare);
  dbs::Provider full;
  full.RsrcId = {"HOST", "host-1", "moid"};
  full.Metadata = R"({"version":"8.0"})";
  Seed(full);
  // The serial is set by a separate update, while the other providers are left at 0, which shows
  // that the list carries the stored value.
  ASSERT_FALSE(stores.state->UpdateProviderTrackingSn(full.Id, 12));
  StoreCounter(*stores.state, full.Id, "cpu.usage", "cpu.usage", {"HOST"});
  dbs::Provider vmHost;
  vmHost.RsrcId = {"HOST", "host-2", "moid"};
  vmHost.Metadata = "{}";
  Seed(vmHost);
  // The two names differ here on purpose. The metrics list below is expected to show "mem.used",
  // not "vm.mem".
  StoreCounter(*stores.state, vmHost.Id, "vm.mem", "mem.used", {"VM"});

  auto metrics = served.Call("com.tuvora.peldor.metrics", "list");
  ASSERT_TRUE(metrics.result.IsSuccess()) << metrics.body;
  std::vector<std::string> names;
  for (const auto& m : ItemsOf(metrics.result.Output()))
    names.push_back(TextOf(FieldOf(m, "metric")));
  EXPECT_EQ(names, (std::vector<std::string>{"cpu.usage", "mem.used"}));

  auto types = served.Call("com.tuvora.peldor.resource_types", "list");
  ASSERT_TRUE(types.result.IsSuccess()) << types.body;
  std::vector<std::string> typeNames;
  for (const auto& t : ItemsOf(types.result.Output()))
    typeNames.push_back(TextOf(FieldOf(t, "type")));
  // Every provider seeded here is a HOST, so VM can only come from the counter stored for host-2.
  EXPECT_EQ(typeNames, (std::vector<std::string>{"HOST", "VM"}));

  // Started after the seeding and the earlier calls, so the count below covers the provider
  // listing alone.
  plogger::LogCapture log(Loggers());
  auto providers = served.Call("com.tuvora.peldor.providers", "list");
  ASSERT_TRUE(providers.result.IsSuccess()) << providers.body;
  auto items = ItemsOf(providers.result.Output());
  ASSERT_EQ(items.size(), 3u) << providers.body;
  // By type, scheme and id value: the empty scheme first.
  EXPECT_EQ(TextOf(FieldOf(items[0], "id_value")), "host-9");
  EXPECT_EQ(TextOf(FieldOf(items[0], "scheme")), "");
  EXPECT_EQ(TextOf(FieldOf(items[0], "metadata")), "{}");
  EXPECT_EQ(IntOf(FieldOf(items[0], "tracking_sn")), 0);
  // Id is sent as text, while the tracking serial stays a number.
  EXPECT_EQ(TextOf(FieldOf(items[1], "id")), std::to_string(full.Id));
  EXPECT_EQ(TextOf(FieldOf(items[1], "type")), "HOST");
  EXPECT_EQ(TextOf(FieldOf(items[1], "scheme")), "moid");
  EXPECT_EQ(TextOf(FieldOf(items[1], "metadata")), full.Metadata);
  EXPECT_EQ(IntOf(FieldOf(items[1], "tracking_sn")), 12);
  EXPECT_EQ(TextOf(FieldOf(items[2], "id_value")), "host-2");
  // One debug line for each provider listed.
  EXPECT_EQ(Count(log.Text(), "dbs Provider"), 3u) << log.Text();
  // Shows that the id value was logged while the row still held it, before it was moved into the
  // summary.
  EXPECT_NE(log.Text().find("host-1"), std::string::npos) << log.Text();
}

// These services still succeed without a database server behind them: names are filled in, while
// versions are empty and sizes and ages are 0.
TEST_F(CacheOnlyTest, TheStatusAnswersAreTheCachesPlaceholders) {
  ServedImpls served(Repository());
  // Captures the cache's own loggers, not those of the services, because the notes counted below
  // come from the stores.
  plogger::LogCapture cacheLog(cache::Loggers());
  auto management = served.Call("com.tuvora.peldor.management", "get");
  ASSERT_TRUE(management.result.IsSuccess()) << management.body;
  const auto out = management.result.Output();
  struct Store {
    std::string_view field;
    std::string_view name;
    int64_t port;
  };
  for (const Store& s : {Store{"coredb_config", "coredb(sltdb)", 0},
                         Store{"sttdb_config", "statedb", 0}, Store{"tsdb_config", "tsdb", 1}}) {
    EXPECT_EQ(TextOf(Path(out, {"dbs_configs", s.field, "name"})), s.name);
    EXPECT_EQ(IntOf(Path(out, {"dbs_configs", s.field, "port"})), s.port) << s.field;
    EXPECT_EQ(TextOf(Path(out, {"dbs_configs", s.field, "version"})), "") << s.field;
  }
  EXPECT_EQ(IntOf(Path(out, {"ts_db_size", "maximum"})), 0);
  // An absent field, unlike the maximum beside it, which is sent as 0.
  EXPECT_EQ(Path(out, {"ts_db_size", "actual"}), nullptr) << management.body;
  // Checked before any other service is called, so the four lines belong to the management answer.
  EXPECT_EQ(Count(cacheLog.Text(), "Not Applicable for cache"), 4u) << cacheLog.Text();

  auto retention = served.Call("com.tuvora.peldor.retention_plans", "get_default");
  ASSERT_TRUE(retention.result.IsSuccess()) << retention.body;
  EXPECT_EQ(TextOf(FieldOf(retention.result.Output(), "id")), "");
  for (std::string_view age : {"raw", "minute1", "hour1", "week1"}) {
    EXPECT_EQ(IntOf(Path(retention.result.Output(), {"max_ages", age})), 0) << age;
  }
  // The id is sent even when empty, but an unset memo is left out altogether.
  EXPECT_EQ(FieldOf(retention.result.Output(), "memo_"), nullptr);

  auto health = served.Call("com.tuvora.peldor.health", "get");
  ASSERT_TRUE(health.result.IsSuccess()) << health.body;
  EXPECT_NE(health.body.find(R"("ok":true)"), std::string::npos) << health.body;

  auto formats = served.Call("com.tuvora.peldor.push_data_formats", "list");
  ASSERT_TRUE(formats.result.IsSuccess()) << formats.body;
  auto items = ItemsOf(formats.result.Output());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(TextOf(FieldOf(items[0], "data_format")), "MORRANT");
}

// Runs the three store-backed lists against failing stores and checks both halves of the outcome:
// what the client is told and what the log keeps.
TEST(StoreFailureTest, EachListAnswersItsOwnMessageAfterLoggingTheCause) {
  auto failing = std::make_shared<dataaccesstest::FailingDataAccess>();
  // One failing object stands in for all three stores, so it does not matter which of them a
  // service reads.
  ServedImpls served({failing, failing, failing});
  struct Case {
    std::string_view service;
    std::string_view msgId;
    std::string_view text;
    std::string_view log;
  };
  for (const Case& c :
       {Case{"com.tuvora.peldor.metrics", kMetricsListFailed, "The metrics could not be listed.",
             "could not get metrics from database"},
        Case{"com.tuvora.peldor.providers", kProvidersListFailed,
             "The providers could not be listed.", "could not list providers from database."},
        Case{"com.tuvora.peldor.resource_types", kResourceTypesListFailed,
             "The resource types could not be listed.",
             "could not get resource types from database"}}) {
    // A new capture for every case, so a line logged for an earlier service cannot satisfy a later
    // one.
    plogger::LogCapture log(Loggers());
    auto reply = served.Call(c.service, "list");
    EXPECT_EQ(ErrorName(reply.result), "com.tuvora.dwix.std.errors.error") << c.service;
    // Compares the whole list, so a second message added beside the expected one would fail too.
    EXPECT_EQ(MessagesOf(reply.result.Error()),
              (std::vector<Message>{{std::string(c.msgId), {}, std::string(c.text)}}))
        << reply.body;
    // The cause belongs in the log and must not reach the client.
    EXPECT_EQ(reply.body.find("not scripted"), std::string::npos) << reply.body;
    const std::string text = log.Text();
    const size_t at = text.find(c.log);
    ASSERT_NE(at, std::string::npos) << text;
    // Cuts from the message to the end of its line. With no newline left the length becomes huge,
    // and substr stops at the end of the text.
    const std::string line = text.substr(at, text.find('\n', at) - at);
    // The cause must be a field of this very entry, not of some other line in the log.
    EXPECT_NE(line.find(R"("error")"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
