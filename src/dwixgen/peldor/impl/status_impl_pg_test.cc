// The status and catalogue services over the stores of the test PostgreSQL, as the service runs
// them (the mixed mode: core reads from the cache, state and time series from PostgreSQL).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dwixgen/peldor/impl/served_stores_pg_test_util.h"
#include "dwixgen/peldor/impl/status_impl.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::TextOf;
namespace storestest = dbs::storestest;

// SetUp is inherited unchanged, so each test starts with an emptied catalogue and the services
// already being served.
class StoresPgTest : public ServedStoresPgTest {
 protected:
  // Inserts through the state store rather than the API and returns the record. The tests rely on
  // the insert having filled in its Id. A failed insert is recorded without ending the test.
  dbs::Provider Provider(std::string type, std::string idValue, std::string scheme,
                         std::string metadata = "") {
    dbs::Provider p;
    p.RsrcId = {std::move(type), std::move(idValue), std::move(scheme)};
    p.Metadata = std::move(metadata);
    base::Error err = stores_.state->InsertProvider(p);
    EXPECT_FALSE(err) << err.Text();
    return p;
  }
};

std::string LatestRevision(const std::string& db, const std::string& schema) {
  auto rows = storestest::Column(
      db, "SELECT revision FROM " + schema + ".revision_history ORDER BY id DESC LIMIT 1");
  return rows.empty() ? "<none>" : rows[0];
}

TEST_F(StoresPgTest, ManagementNamesEachStoresPortAndRevisionAndTheSizeLimit) {
  // The server is asked for its own port; the three stores share that server, so one number is
  // expected of all of them.
  const int64_t port = std::stoll(storestest::Column("postgres", "SHOW port").at(0));
  const std::string coreRevision = LatestRevision(storestest::kCoreDbName, "peldor_coredb_schema");
  const std::string stateRevision = LatestRevision(storestest::kStateDbName, "peldor_db_schema");
  auto reply = served_->Call("com.tuvora.peldor.management", "get");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  const auto out = reply.result.Output();
  struct Store {
    std::string_view field;
    std::string_view name;
    std::string version;
  };
  // The time-series store is expected to report the state database's revision, hence stateRevision
  // twice.
  for (const Store& s : {Store{"coredb_config", "coredb(sltdb)", coreRevision},
                         Store{"sttdb_config", "statedb", stateRevision},
                         Store{"tsdb_config", "tsdb", stateRevision}}) {
    EXPECT_EQ(TextOf(Path(out, {"dbs_configs", s.field, "name"})), s.name);
    EXPECT_EQ(IntOf(Path(out, {"dbs_configs", s.field, "port"})), port) << s.field;
    EXPECT_EQ(TextOf(Path(out, {"dbs_configs", s.field, "version"})), s.version) << s.field;
  }
  const int64_t limit = stores_.ts->Config().SizeMaxBytes;
  // A positive limit rules out the cache-only mode's "no limit" answer, which would make the
  // comparison below say little.
  EXPECT_GT(limit, 0);
  EXPECT_EQ(IntOf(Path(out, {"ts_db_size", "maximum"})), limit);
  // The service leaves the actual size unset, and an unset field is read back here as a null
  // value.
  EXPECT_EQ(Path(out, {"ts_db_size", "actual"}), nullptr) << reply.body;
}

TEST_F(StoresPgTest, TheDefaultRetentionPlanIsTheStoresRetention) {
  const int64_t retention = stores_.ts->RetentionTimeSec();
  // Zero must be ruled out first: a reply whose raw age was never filled in could match a
  // retention of 0.
  EXPECT_GT(retention, 0);
  auto reply = served_->Call("com.tuvora.peldor.retention_plans", "get_default");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_EQ(IntOf(Path(reply.result.Output(), {"max_ages", "raw"})), retention);
  // The service does not set this age. It must still be present and read 0, since IntOf would give
  // -1 for a missing field.
  EXPECT_EQ(IntOf(Path(reply.result.Output(), {"max_ages", "week1"})), 0);
}

TEST_F(StoresPgTest, ProvidersAreListedByTypeSchemeAndIdValueWithEveryFieldPresent) {
  // Asked before anything is stored: an empty catalogue is a success with no items, not an error.
  auto empty = served_->Call("com.tuvora.peldor.metrics", "list");
  ASSERT_TRUE(empty.result.IsSuccess()) << empty.body;
  EXPECT_TRUE(ItemsOf(empty.result.Output()).empty());

  // The rows go in out of order, so the expected order cannot come from insertion. HOST sorts
  // before PELDOR; within HOST the empty scheme sorts before "moid", which puts host-z ahead of
  // host-a and host-b.
  Provider("PELDOR", "peer-1", "uuid", R"({"peer": true})");
  Provider("HOST", "host-b", "moid", R"({"v": 2})");
  const dbs::Provider bare = Provider("HOST", "host-z", "");
  const dbs::Provider tracked = Provider("HOST", "host-a", "moid", R"({"v": 1})");
  // The call returns an error value, so false means it succeeded. Only host-a gets a number; it
  // must show up at index 1 below.
  ASSERT_FALSE(stores_.state->UpdateProviderTrackingSn(tracked.Id, 41));
  auto reply = served_->Call("com.tuvora.peldor.providers", "list");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto items = ItemsOf(reply.result.Output());
  std::vector<std::string> order;
  for (const auto& item : items) order.push_back(TextOf(FieldOf(item, "id_value")));
  EXPECT_EQ(order, (std::vector<std::string>{"host-z", "host-a", "host-b", "peer-1"}));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(TextOf(FieldOf(items[0], "id")), std::to_string(bare.Id));
  EXPECT_EQ(TextOf(FieldOf(items[0], "scheme")), "");
  EXPECT_EQ(TextOf(FieldOf(items[0], "metadata")), "");
  // A provider never given a number reads 0, and the field is present, as -1 would mean it was
  // missing.
  EXPECT_EQ(IntOf(FieldOf(items[0], "tracking_sn")), 0);
  EXPECT_EQ(IntOf(FieldOf(items[1], "tracking_sn")), 41);
  EXPECT_EQ(TextOf(FieldOf(items[3], "type")), "PELDOR");
  EXPECT_EQ(TextOf(FieldOf(items[3], "metadata")), R"({"peer": true})");
}

TEST_F(StoresPgTest, MetricsAndResourceTypesAreTheStoredOnesEachOnceAscending) {
  // Three counters share two metrics and three types: cpu.usage is stored twice and HOST occurs in
  // all three schemas. Listing either one per counter would therefore show duplicates, and the
  // types are stored in a different order from the sorted one expected.
  const dbs::Provider host = Provider("HOST", "host-1", "moid");
  StoreCounter(*stores_.state, host.Id, "vm.cpu", "cpu.usage", {"VM", "HOST"});
  StoreCounter(*stores_.state, host.Id, "host.cpu", "cpu.usage", {"HOST"});
  StoreCounter(*stores_.state, host.Id, "host.disk", "disk.read", {"HOST", "DISK"});

  auto metrics = served_->Call("com.tuvora.peldor.metrics", "list");
  ASSERT_TRUE(metrics.result.IsSuccess()) << metrics.body;
  std::vector<std::string> names;
  for (const auto& m : ItemsOf(metrics.result.Output())) {
    names.push_back(TextOf(FieldOf(m, "metric")));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"cpu.usage", "disk.read"}));

  auto types = served_->Call("com.tuvora.peldor.resource_types", "list");
  ASSERT_TRUE(types.result.IsSuccess()) << types.body;
  std::vector<std::string> typeNames;
  for (const auto& t : ItemsOf(types.result.Output())) {
    typeNames.push_back(TextOf(FieldOf(t, "type")));
  }
  EXPECT_EQ(typeNames, (std::vector<std::string>{"DISK", "HOST", "VM"}));
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
