// Summary rows in the real state stores: written after a creation, read back by the next run,
// in mixed mode (PostgreSQL) and with the cache alone.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/cache_test_util.h"
#include "dataaccessmgr/cachemode/cache_mode.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "introspect/telemetry.h"
#include "qcontroller/controller.h"
#include "qcontroller/controller_fakes_test_util.h"
#include "qcontroller/telemetry.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"
#include "testing/pg.h"

namespace peldor::qcontroller {
namespace {

using namespace testfakes;
using acqspecmgr::acqspecevent::NEW;
using testing::Eventually;

enum class StoreKind { kMixedMode, kCacheOnly };

class SummariesPg : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::kCacheOnly) {
      // The agent environment: the only one whose cache holds the state tables.
      cacheOnly_ = dataaccessmgr::cachemode::Start(
          base::Context::Background(), "OrlakAgentPlatform", cache::cachetest::FreshOptions());
      store_ = cacheOnly_.state;
    } else {
      PELDOR_REQUIRE_PG();
      mixed_.emplace();
      store_ = mixed_->StartMode().state;
    }
    ASSERT_FALSE(store_->DeleteAllProviders().err);
    host9_ = insertProvider(kHost9);
    gone_ = insertProvider({{"HOST"}, "host-gone", "moid"});
  }

  dbs::DbID insertProvider(const pcommon::RsrcId& id) {
    dbs::Provider p;
    p.RsrcId = id;
    p.Metadata = "{}";
    EXPECT_FALSE(store_->InsertProvider(p));
    return p.Id;
  }

  // A rig over the store that knows host-9 and plans its one query. The fake's own providers
  // go: their made-up database ids can be ids the store has handed out.
  std::unique_ptr<Rig> rig() {
    auto r = std::make_unique<Rig>();
    r->config.SummaryRW = store_;
    r->providers->forget(kHostA);
    r->providers->forget(kHostB);
    r->providers->know(kHost9, host9_);
    r->curator->setPlan(kHost9, {{30, Proposal9F4C5448()}});
    return r;
  }

  std::vector<dbs::PrvdrQrySmry> rowsOf(dbs::DbID provider) {
    auto [rows, err] = store_->SelectPrvdrQsmry(provider, "");
    EXPECT_FALSE(err) << err.Text();
    return rows;
  }

  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> mixed_;
  dataaccessmgr::cachemode::Stores cacheOnly_;
  std::shared_ptr<dataaccess::StateDataAccessInterface> store_;
  dbs::DbID host9_ = 0;
  dbs::DbID gone_ = 0;
};

TEST_P(SummariesPg, RowsOfCreatedQueriesCarryTheNextRun) {
  dbs::PrvdrQrySmry goneRow = Row(gone_, "q-gone", 20, 0x1234);
  ASSERT_FALSE(store_->UpsertPrvdrQsmry(&goneRow).err);

  std::string firstLog;  // shown when the next run holds the wrong specs
  {
    auto first = rig();
    statsprovider::CreateResult created;
    created.Query = statsprovider::QueryID("q-9f");
    created.Messages.resize(2);
    created.Messages[0].DefaultMessage = "m1";
    created.Messages[1].DefaultMessage = "m2";
    first->pool->provider->queueCreate({created, {}});
    const std::string ok = MetricName(kCreateSpecOkCountName);
    testing::MetricDeltas deltas({ok.c_str()});
    first->Start();
    first->WaitReady();
    ASSERT_TRUE(first->specs->events.TrySend(SpecEvent(NEW, 4, kHost9)));
    ASSERT_TRUE(Eventually([&] { return rowsOf(host9_).size() == 1; }));

    const dbs::PrvdrQrySmry row = rowsOf(host9_)[0];
    EXPECT_EQ(row.QueryId, "q-9f");
    EXPECT_EQ(row.IntervalSecs, 30);
    EXPECT_EQ(row.Hash, (dbs::Bytes{0x48, 0x54, 0x4c, 0x9f}));
    EXPECT_EQ(row.AcqSpecIds, (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(deltas.Delta(ok), 1);
    const std::string line = testing::LineOf(first->log.Text(), "Stats query created");
    EXPECT_NE(line.find(R"("loc-messages": "m1||m2||")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("QueryID": "q-9f")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("provider-idvalue": "host-9")"), std::string::npos) << line;
    first->Stop();
    firstLog = first->log.Text();
  }

  // The next run loads the row; the same plan finds the loaded query and creates nothing.
  auto second = rig();
  second->specs->snapshot = {SpecEvent(NEW, 4, kHost9)};
  Interface& controller = second->Start();
  second->WaitReady();
  EXPECT_EQ(second->curator->computedCount(), 1u);
  EXPECT_TRUE(second->pool->provider->creates().empty());
  const auto all = AllSpecs(controller);
  std::string held;
  for (const auto& [key, spec] : all) held += " " + key.first.IdValue + "/" + key.second;
  ASSERT_EQ(all.size(), 1u) << "held:" << held << "\nfirst run:\n"
                            << firstLog << "\nnext run:\n"
                            << second->log.Text();
  EXPECT_EQ(all.begin()->first, std::make_pair(kHost9, std::string("q-9f")));
  EXPECT_EQ(all.begin()->second->Hash(), 0x9F4C5448u);
  // The plan gave the loaded spec its counter instances back.
  EXPECT_EQ(all.begin()->second->CounterInstances().size(), 2u);
  EXPECT_EQ(rowsOf(host9_).size(), 1u);
  // The row of the provider nobody knows was skipped, and stays.
  ASSERT_EQ(rowsOf(gone_).size(), 1u);
  EXPECT_EQ(rowsOf(gone_)[0].QueryId, "q-gone");
  const std::string loaded =
      testing::LineOf(second->log.Text(), "Finished loading query summaries");
  EXPECT_NE(loaded.find(R"("num-summaries": 2)"), std::string::npos) << loaded;
}

INSTANTIATE_TEST_SUITE_P(Stores, SummariesPg,
                         ::testing::Values(StoreKind::kMixedMode, StoreKind::kCacheOnly),
                         [](const ::testing::TestParamInfo<StoreKind>& store) {
                           return store.param == StoreKind::kMixedMode ? "MixedMode" : "CacheOnly";
                         });

}  // namespace
}  // namespace peldor::qcontroller
