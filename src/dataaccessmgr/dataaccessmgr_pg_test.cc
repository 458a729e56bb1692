/*
 * Runs the manager in mixed mode against a real PostgreSQL server. Tests either call Start with a
 * blank environment or ask the rig for a mode whose stores sit behind gates, where single calls
 * can be made to fail or be held. Where threads overlap, held calls and captured log lines fix the
 * order of events without sleeping. The cases follow start-up, forwarding, closing, health, a
 * server restart and the way of a sample from ingestion back to its counter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "api_common/data_points.h"
#include "base/errors/panic.h"
#include "dataaccessmgr/dataaccessmgr.h"
#include "dataaccessmgr/logger.h"
#include "dataaccessmgr/mixedmode/logger.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dbs/dbs_start.h"
#include "dbs/stores_test_db_util.h"
#include "plogger/log_capture.h"
#include "testing/pg.h"
#include "testing/tcp_relay.h"

namespace peldor::dataaccessmgr {
namespace {

using mixedmode::mixedtest::Has;
using mixedmode::mixedtest::InOrder;
using mixedmode::mixedtest::LineOf;

class DataAccessMgrPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
  }

  Config StoresConfig(const std::string& runtimeEnv, int port = 0) {
    Config c;
    c.RuntimeEnv = runtimeEnv;
    c.DbsConfig = rig_->StoresConfig(port);
    return c;
  }

  // The manager over the mode the rig built, its stores behind their gates.
  std::shared_ptr<dataaccess::DataAccessInterface> GatedManager(mixedmode::Options options = {}) {
    // Passing true makes CloseDBs end with the mixed mode's Shutdown, as it does for a mixed-mode
    // manager from Start; no partition-drop task is handed over. The pointers are copied, so the
    // rig keeps its own hold on the stores.
    mixedmode::Stores& s = rig_->StartMode(options);
    return newDataAccessMgr(s.core, s.state, s.ts, true);
  }

  std::optional<mixedmode::mixedtest::Rig> rig_;
};

TEST_F(DataAccessMgrPg, ABlankEnvironmentSelectsMixedModeWhoseReadsComeFromTheCache) {
  plogger::LogCapture logs(Loggers());
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Not empty but blank: only the trimming in Start makes this select mixed mode.
  auto data = Start(ctx, StoresConfig(" \t"));
  EXPECT_TRUE(Has(logs.Text(), "Instantiating dataaccesmgr in SLTSA mode")) << logs.Text();
  dbs::AcqSpec spec = mixedmode::mixedtest::Spec("cpu.usage", "u");
  auto [id, err] = data->InsertAcqSpec(spec);
  ASSERT_FALSE(err) << err.Text();
  // Rows written behind the mode's back reach PostgreSQL only.
  dbs::storestest::Exec(dbs::storestest::kCoreDbName,
                        "UPDATE peldor_coredb_schema.acq_spec SET memo='changed behind'");
  auto [specs, readErr] = data->GetAcqSpecs();
  ASSERT_FALSE(readErr) << readErr.Text();
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].Id, id);
  // The memo from the insert, not the one written by SQL: a read that went to PostgreSQL would
  // return "changed behind".
  EXPECT_EQ(specs[0].Memo, "memo of cpu.usage");
  EXPECT_FALSE(data->CloseDBs());
  cancel();
}

TEST_F(DataAccessMgrPg, AMissingStoreFailsTheStart) {
  // The hook outlives this test, so the saved one is put back at the end; otherwise later tests in
  // the process would start without stores.
  dbs::funcInitDbs saved = dbs::FuncInitDbs();
  dbs::FuncInitDbs() = [](auto&&...) { return dbs::dbHandles{}; };
  try {
    Start(base::Context::Background(), StoresConfig(""));
    ADD_FAILURE() << "started without stores";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "Couldn't instantiate db instance in mixed mode");
  }
  dbs::FuncInitDbs() = saved;
}

TEST_F(DataAccessMgrPg, TimeSeriesOperationsAreForwarded) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto mixed = Start(ctx, StoresConfig(""));
  // 604800 seconds are 7 days. The store accepts 100 but then reports 1200, so a time that is too
  // short is raised and not refused.
  EXPECT_EQ(mixed->RetentionTimeSec(), 604800);
  EXPECT_TRUE(mixed->SetRetentionTime(100));
  EXPECT_EQ(mixed->RetentionTimeSec(), 1200);
  // 107374182400 bytes are 100 * 1024 * 1024 * 1024, that is 100 GiB.
  EXPECT_EQ(mixed->Config().SizeMaxBytes, 107374182400);
  EXPECT_EQ(mixed->GetTsDBRevision(), "1.0.0");
  EXPECT_EQ(mixed->GetTimeToDropPartitionSecs().token, nullptr);
  mixed->DropPartitionsIfExpired(nullptr);
  bool chores = false;
  EXPECT_FALSE(mixed->CloseTsDB([&] { chores = true; }));
  EXPECT_TRUE(chores);
  cancel();
}

TEST_F(DataAccessMgrPg, ClosingLogsEachStoreAndGoesOnPastAFailedOne) {
  auto data = GatedManager();
  plogger::LogCapture mgrLogs(Loggers());
  plogger::LogCapture modeLogs(mixedmode::Loggers());
  // The state store is the middle one of the three to close, so its failure can show both that the
  // core close came before it and that the time-series close still follows.
  rig_->stateGate->Fail("CloseSttDB", base::Error::New("state store stuck"));
  base::Error err = data->CloseDBs();
  EXPECT_EQ(base::ErrorString(err), "Error closing data access interface");
  EXPECT_TRUE(InOrder(modeLogs.Text(), {"Closing cache CoreDB in mixed mode",
                                        "Closing database CoreDB instance in mixed mode",
                                        "Closing database StateDB instance in mixed mode",
                                        "Closing database TsDB instance in mixed mode"}))
      << modeLogs.Text();
  const std::string line = LineOf(mgrLogs.Text(), "Error closing statedata access interface.");
  EXPECT_TRUE(Has(line, "state store stuck")) << mgrLogs.Text();
  EXPECT_FALSE(Has(mgrLogs.Text(), "Error closing tsdata access interface."));
  EXPECT_TRUE(data->GetRsrcAddr(1).err);  // the time-series store is closed
  EXPECT_FALSE(data->CloseDBs());
}

TEST_F(DataAccessMgrPg, ClosingWaitsForARunningResynchronisation) {
  auto data = GatedManager();
  plogger::LogCapture logs(mixedmode::Loggers());
  // The insert succeeds in PostgreSQL but not in the cache, so the mode starts a
  // re-synchronisation, which begins by emptying the cache's table. Holding that delete keeps the
  // task running for as long as the test needs.
  rig_->cacheGate->Fail("InsertCounterSet", base::Error::New("cache refused the set"));
  rig_->cacheGate->Hold("DeleteAllCounterSets");
  rig_->cacheGate->Hold("CloseCoreDB");
  dbs::CounterSet set = mixedmode::mixedtest::Set({"cpu.wait"});
  EXPECT_FALSE(data->InsertCounterSet(set).err);
  EXPECT_EQ(rig_->cacheGate->NextEntered(), "DeleteAllCounterSets");

  // On its own thread because CloseDBs blocks until the releases below; the jthread joins at the
  // end of the test, after the last of them.
  std::jthread closer([&] { EXPECT_FALSE(data->CloseDBs()); });
  while (!Has(logs.Text(), "Waiting for running cache re-synchronisations")) {
    std::this_thread::yield();
  }
  rig_->cacheGate->Release("DeleteAllCounterSets");
  // The cache's close arrives only after the delete was let go. It is held in turn, so the log is
  // checked while the cache is still open.
  EXPECT_EQ(rig_->cacheGate->NextEntered(), "CloseCoreDB");
  EXPECT_TRUE(Has(logs.Text(), "Synced counterSets successfully from DB to cache"));
  rig_->cacheGate->Release("CloseCoreDB");
}

TEST_F(DataAccessMgrPg, AResynchronisationThatMeetsTheClosedCacheEndsWithoutTheFatal) {
  mixedmode::Options options;
  // Short enough to run out while the delete is still held, so the cache closes first and the
  // delete then meets a closed cache.
  options.resyncWaitOnClose = std::chrono::milliseconds(10);
  auto data = GatedManager(options);
  plogger::LogCapture logs(mixedmode::Loggers());
  rig_->cacheGate->Fail("InsertEndpointSpec", base::Error::New("cache refused the endpoint"));
  rig_->cacheGate->Hold("DeleteAllEndpointSpecs");
  dbs::EndpointSpec e = mixedmode::mixedtest::Endpoint("https://c.example:9443");
  EXPECT_FALSE(data->InsertEndpointSpec("carol", e).err);
  EXPECT_EQ(rig_->cacheGate->NextEntered(), "DeleteAllEndpointSpecs");

  EXPECT_FALSE(data->CloseDBs());  // gives up waiting
  rig_->cacheGate->Release("DeleteAllEndpointSpecs");
  // The group's lock comes free once the task has logged its failure and ended.
  EXPECT_TRUE(data->GetEndpointSpecs().err);
  const std::string line = LineOf(
      logs.Text(), "Failed to sync DB and cache - Delete all EndpointSpecs from cache failed");
  // The task logs the error and ends; had it taken the fatal path, the process would have ended
  // and this check would not run.
  EXPECT_TRUE(Has(line, "\"error\"")) << logs.Text();
}

TEST_F(DataAccessMgrPg, HealthAsksPostgresAndFailsOnceItIsGone) {
  // The stores reach the server through the relay, so stopping it cuts them off while the server
  // itself keeps running for other tests.
  testing::TcpRelay relay(testing::TestPgPort());
  ASSERT_NE(relay.Port(), 0);
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto data = Start(ctx, StoresConfig("", relay.Port()));
  EXPECT_EQ(data->GetHealth(), pcommon::HealthStatus_HEALTHY);
  relay.Stop();
  EXPECT_EQ(data->GetCoreDatastoreHealth(), pcommon::HealthStatus_UNHEALTHY);
  EXPECT_EQ(data->GetStateDatastoreHealth(), pcommon::HealthStatus_UNHEALTHY);
  EXPECT_EQ(data->GetHealth(), pcommon::HealthStatus_UNHEALTHY);
  std::ignore = data->CloseDBs();
  cancel();
}

TEST_F(DataAccessMgrPg, AfterAServerRestartEachStoreServesItsNextCall) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto data = Start(ctx, StoresConfig(""));
  // Empties the table so that the count of 2 below comes from this test's rows alone.
  dbs::storestest::ExecState("DELETE FROM provider");
  const base::Time now = std::chrono::time_point_cast<base::Duration>(
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  statsprovider::Snapshot snap;
  snap.Resource = {statsprovider::ResourceID{"@self", "HOST", "", "host-9"}};
  snap.Values.push_back(statsprovider::CounterValue{7, 1.5, "cpu.usage"});
  // One call of each store first, so that each pool keeps a connection the restart ends.
  auto writeEach = [&](const std::string& name, base::Time ts) {
    dbs::AcqSpec spec = mixedmode::mixedtest::Spec(name, "u");
    auto [id, err] = data->InsertAcqSpec(spec);
    EXPECT_FALSE(err) << name << ": " << err.Text();
    dbs::Provider p;
    p.RsrcId = {"HOST", name, ""};
    p.Metadata = "{}";
    base::Error perr = data->InsertProvider(p);
    EXPECT_FALSE(perr) << name << ": " << perr.Text();
    // IngestSpData returns nothing, so a sample lost here shows up only in the values read back at
    // the end.
    data->IngestSpData(ts, {snap}, false);
  };
  writeEach("before", now - std::chrono::seconds(20));
  ASSERT_TRUE(testing::RestartTestPg());
  // The first call to each store after the restart. Nothing here retries, so the store itself has
  // to replace the connection that was lost.
  writeEach("after", now);

  auto [providers, err] = data->GetProviders();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(providers.size(), 2u);
  std::vector<double> values;
  // No resource is named and the time range runs from 0 to the largest value, so both samples of
  // counter 7 come back, one from each side of the restart.
  err = data->GetData(true, {}, {7}, 0, std::numeric_limits<int64_t>::max(),
                      [&](int64_t, int64_t, int64_t, double val) { values.push_back(val); });
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(values, (std::vector<double>{1.5, 1.5}));
  EXPECT_EQ(data->GetHealth(), pcommon::HealthStatus_HEALTHY);
  EXPECT_FALSE(data->CloseDBs());
  cancel();
}

TEST_F(DataAccessMgrPg, DataPointsOfACounterUpsertedInPostgresComeBackWithTheirCounter) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto data = Start(ctx, StoresConfig(""));
  dbs::storestest::ExecState("DELETE FROM provider");
  dbs::Provider p;
  p.RsrcId = {"HOST", "host-7", ""};
  p.Metadata = "{}";
  ASSERT_FALSE(data->InsertProvider(p));
  statsprovider::StatsCounter sc;
  sc.Cid = statsprovider::CID("cpu.usage");
  sc.Metric = "cpu.usage";
  sc.AddRootRsrcIdDef("@self", "HOST");
  statsprovider::CounterMetadata edition;
  edition.Mid = 1;
  edition.Status = "DEFAULT";
  edition.CounterTypeInfo.CounterType = "RATE";
  edition.UnitInfo.Unit = "PERCENT";
  edition.UnitFactorInfo.UnitFactor = "ONE";
  sc.Metadata.push_back(edition);
  ASSERT_FALSE(data->UpsertStatsCounter(p.Id, sc, {}).err);
  auto [cidMids, err] = data->SelectCidMids("cpu.usage", "", {});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(cidMids.size(), 1u);
  // The map key is the id the state store gave this edition of the counter. The samples below
  // carry it, and it leads back to the counter when they are read.
  const dbs::DbID edId = cidMids.begin()->first;

  const base::Time now = std::chrono::time_point_cast<base::Duration>(
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  for (int i = 0; i < 3; ++i) {
    statsprovider::Snapshot snap;
    snap.Resource = {statsprovider::ResourceID{"@self", "HOST", "", "host-7"}};
    snap.Values.push_back(statsprovider::CounterValue{edId, 40.0 + i, "cpu.usage"});
    // The times run from oldest to newest: i = 0, 1, 2 gives 60, 40 and 20 seconds before now,
    // with the values 40, 41 and 42.
    data->IngestSpData(now - std::chrono::seconds(20 * (3 - i)), {snap}, false);
  }

  apicommon::HandleDataFilterParams params;
  params.Cid = "cpu.usage";
  params.Resources = {pcommon::RsrcId{"HOST", "host-7", ""}};
  params.End = std::numeric_limits<int64_t>::max();
  params.Ordered = true;
  std::vector<double> values;
  // The manager is passed twice because one object serves as both the store of counters and
  // resources and the store of samples.
  apicommon::GetDataErrors errs = apicommon::HandleGetData(
      &params, data.get(), data.get(), [&](int64_t, int64_t, const dbs::CidMid& cm, double val) {
        // The visitor gets the counter's name and edition number instead of the stored id, which
        // shows that each sample was matched with its row in the state store.
        EXPECT_EQ(cm.CID, "cpu.usage");
        EXPECT_EQ(cm.MID, 1);
        values.push_back(val);
      });
  EXPECT_FALSE(errs.err || errs.noCounters || errs.noResources) << base::ErrorString(errs.err);
  EXPECT_EQ(values, (std::vector<double>{40, 41, 42}));
  std::ignore = data->CloseDBs();
  cancel();
}

}  // namespace
}  // namespace peldor::dataaccessmgr
