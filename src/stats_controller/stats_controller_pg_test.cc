// Results routed through the data-access manager in mixed mode, over the test PostgreSQL.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "dataaccessmgr/dataaccessmgr.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "stats_controller/stats_controller.h"
#include "stats_controller/stats_controller_fakes_test_util.h"
#include "testing/pg.h"

namespace peldor::stats_controller {
namespace {

class StatsControllerPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    // Built only after the check for the database; a plain member would be constructed before
    // SetUp could run that check.
    rig_.emplace();
  }

  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
};

TEST_F(StatsControllerPg, EveryValueOfARoutedResultBecomesARow) {
  // The store gets a context of its own, so cancelling the controller's context further down
  // leaves the store open for the last flush and for the queries.
  auto [dataCtx, dataCancel] = base::WithCancel(base::Context::Background());
  dataaccessmgr::Config dc;
  dc.DbsConfig = rig_->StoresConfig();
  std::shared_ptr<dataaccess::DataAccessInterface> data = dataaccessmgr::Start(dataCtx, dc);
  ASSERT_TRUE(data);
  // Rows left by earlier tests would upset the exact counts and the sum at the end.
  dbs::storestest::ExecState("DELETE FROM stats_data");
  dbs::storestest::ExecState("DELETE FROM provider");
  dbs::Provider p;
  p.RsrcId = {"HOST", "host-7", ""};
  p.Metadata = "{}";
  ASSERT_FALSE(data->InsertProvider(p));
  std::vector<int64_t> handles;
  for (const char* cid : {"cpu.usage", "mem.used"}) {
    statsprovider::StatsCounter sc;
    sc.Cid = statsprovider::CID(cid);
    sc.Metric = cid;
    sc.AddRootRsrcIdDef("@self", "HOST");
    statsprovider::CounterMetadata edition;
    edition.Mid = 1;
    edition.Status = "DEFAULT";
    edition.CounterTypeInfo.CounterType = "RATE";
    edition.UnitInfo.Unit = "PERCENT";
    edition.UnitFactorInfo.UnitFactor = "ONE";
    sc.Metadata.push_back(edition);
    auto [edId, err] = data->UpsertStatsCounter(p.Id, sc, {});
    ASSERT_FALSE(err) << err.Text();
    // The id returned by the upsert is what the posted values carry as their Chandle.
    handles.push_back(edId);
  }

  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Config c;
  c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  c.Tsdb = data;
  // An empty view knows neither counter, so both handles are unknown to the push side; the rows
  // counted below show that storing does not depend on this lookup.
  c.ChandleView =
      std::make_shared<testutil::FakeChandleView>(std::map<int64_t, ppm::CidMidFromChandle>{});
  c.CommMgr = std::make_shared<testutil::FakeCommMgr>();
  Handles h = Start(ctx, c);
  const int64_t now = base::UnixSeconds(base::SystemClock().Now());
  for (int64_t i = 0; i < 3; ++i) {
    auto res = std::make_unique<statsprovider::ExecuteResult>();
    // The results lie 60, 40 and 20 seconds before now, which gives three distinct times.
    res->Timestamp.unix_seconds = now - 60 + 20 * i;
    statsprovider::Snapshot& snapshot = res->Snapshots.emplace_back();
    snapshot.Resource = {{"@self", "HOST", "", "host-7"}};
    for (int64_t handle : handles) {
      snapshot.Values.push_back(
          {.Chandle = handle, .Value = 40.0 + static_cast<double>(i), .CID = {}});
    }
    ASSERT_TRUE(h.controller->PostData(p.RsrcId, std::move(res)));
  }
  // The shutdown routes what is queued and flushes the store's buffers before it closes.
  cancel();
  // Rows may still be queued or buffered before this signal, so querying earlier could miss some.
  ASSERT_TRUE(h.join.Shutdown.Wait());

  // Three results with two values each give 6 rows at 3 times. The values 40, 41 and 42 each occur
  // twice, so the sum is 2 * 123 = 246.
  EXPECT_EQ(dbs::storestest::ColumnState("SELECT count(*) FROM stats_data")[0], "6");
  EXPECT_EQ(dbs::storestest::ColumnState("SELECT count(DISTINCT tstz) FROM stats_data")[0], "3");
  EXPECT_EQ(dbs::storestest::ColumnState("SELECT sum(val) FROM stats_data")[0], "246");
  // Comes after Shutdown, when the controller has done its last write and flush.
  std::ignore = data->CloseDBs();
  dataCancel();
}

}  // namespace
}  // namespace peldor::stats_controller
