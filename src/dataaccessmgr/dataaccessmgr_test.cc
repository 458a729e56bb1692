#include "dataaccessmgr/dataaccessmgr.h"

#include <gtest/gtest.h>

#include <string>

#include "dataaccessmgr/cachemode/logger.h"
#include "dataaccessmgr/logger.h"
#include "dbs/dbpq/dbpq_error.h"
#include "plogger/log_capture.h"

namespace peldor::dataaccessmgr {
namespace {

TEST(DataAccessMgrCacheOnly, TheAgentEnvironmentKeepsEverythingInTheCache) {
  plogger::LogCapture logs(Loggers());
  Config c;
  c.RuntimeEnv = "OrlakAgentPlatform";
  auto data = Start(base::Context::Background(), c);
  EXPECT_EQ(data->GetHealth(), pcommon::HealthStatus_HEALTHY);
  dbs::AcqSpec spec;
  spec.Counters.Cidmid.CID = "cpu.usage";
  spec.IntervalSecs = 20;
  EXPECT_EQ(data->InsertAcqSpec(spec).value, 101);
  EXPECT_EQ(data->GetAcqSpecs().value.size(), 1u);
  dbs::Provider p;
  p.RsrcId = {"HOST", "h", ""};
  p.Metadata = "{}";
  EXPECT_FALSE(data->InsertProvider(p));
  EXPECT_EQ(data->GetProviders().value.size(), 1u);
  auto [addrs, err] = data->SelectRsrcAddrsPage({}, {}, 0, 0);
  EXPECT_EQ(err.Text(), "Unsupported");
  EXPECT_FALSE(dbs::IsSqlNoRows(err));
  EXPECT_EQ(data->GetPortOfTsDb(), 1);
  const dbs::TsdbConfig cfg = data->Config();
  EXPECT_EQ(cfg.SizeMaxBytes, 0);
  EXPECT_EQ(cfg.coalesceTimeSec, 0);
  EXPECT_EQ(cfg.minDPsPerCopyIn, 0);
  EXPECT_FALSE(cfg.getDbSizeBytes);
  EXPECT_EQ(data->GetTimeToDropPartitionSecs().token, nullptr);
  bool chores = false;
  EXPECT_FALSE(data->CloseTsDB([&] { chores = true; }));
  EXPECT_FALSE(chores);
  plogger::LogCapture modeLogs(cachemode::Loggers());
  EXPECT_FALSE(data->CloseDBs());
  EXPECT_NE(modeLogs.Text().find("Closing CoreDB in cache only mode"), std::string::npos);
  EXPECT_NE(logs.Text().find("Instantiating dataaccesmgr in cache only mode in non-SLTSA "
                             "environments"),
            std::string::npos);
}

TEST(DataAccessMgrCacheOnly, AnotherEnvironmentHasNoStateStore) {
  Config c;
  c.RuntimeEnv = " OrlakAgentPlatform";
  auto data = Start(base::Context::Background(), c);
  auto [providers, err] = data->GetProviders();
  EXPECT_EQ(err.Text(), "Unsupported");
  EXPECT_TRUE(providers.empty());
  statsprovider::StatsCounter sc;
  EXPECT_EQ(data->UpsertStatsCounter(101, sc, {}).value, 0);
  EXPECT_EQ(data->GetStateDatastoreHealth(), pcommon::HealthStatus_UNHEALTHY);
  EXPECT_EQ(data->GetHealth(), pcommon::HealthStatus_UNHEALTHY);
  EXPECT_FALSE(data->CloseSttDB());
  EXPECT_FALSE(data->CloseDBs());
}

}  // namespace
}  // namespace peldor::dataaccessmgr
