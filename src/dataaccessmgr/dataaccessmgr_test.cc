/*
 * Tests the access object when only the cache stands behind it, and the order in which it asks for
 * health. Start builds the object from a Config, whose runtime environment decides whether
 * provider and counter calls are served or refused. Two tests go through Start and look at results
 * and captured logs. The last calls newDataAccessMgr with fakes, so it can set the core's health
 * and count the calls to the state side.
 */
#include "dataaccessmgr/dataaccessmgr.h"

#include <gtest/gtest.h>

#include <string>

#include "dataaccessmgr/cachemode/logger.h"
#include "dataaccessmgr/logger.h"
#include "dbs/dbpq/dbpq_error.h"
#include "plogger/log_capture.h"
#include "testing/failing_data_access.h"
#include "testing/gated_data_access.h"

namespace peldor::dataaccessmgr {
namespace {

TEST(DataAccessMgrCacheOnly, TheAgentEnvironmentKeepsEverythingInTheCache) {
  // Opened before Start, since the start-up message checked at the end is logged during that call.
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
  // Unsupported must not pass for a missing row, or a caller could not tell a refused operation
  // from an empty result.
  EXPECT_FALSE(dbs::IsSqlNoRows(err));
  EXPECT_EQ(data->GetPortOfTsDb(), 1);
  const dbs::TsdbConfig cfg = data->Config();
  EXPECT_EQ(cfg.SizeMaxBytes, 0);
  EXPECT_EQ(cfg.coalesceTimeSec, 0);
  EXPECT_EQ(cfg.minDPsPerCopyIn, 0);
  EXPECT_FALSE(cfg.getDbSizeBytes);
  EXPECT_EQ(data->GetTimeToDropPartitionSecs().token, nullptr);
  bool chores = false;
  // Closing succeeds without running the callback it is given, as the flag still being false
  // shows.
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
  // The leading space alone makes this another environment, so the name is compared without
  // trimming.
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

// A core side that reports the health it is given.
class CoreWithHealth final : public dataaccesstest::FailingDataAccess {
 public:
  explicit CoreWithHealth(std::string_view health) : health_(health) {}
  pcommon::HealthStatus GetCoreDatastoreHealth() override { return pcommon::HealthStatus(health_); }

 private:
  // Only a view, so the text given to the constructor must outlive the object.
  std::string_view health_;
};

TEST(DataAccessMgrHealth, TheStateSideIsAskedOnlyWhenTheCoreSideIsHealthy) {
  struct Case {
    std::string_view core;
    int stateAsked;
  };
  // An empty health counts as not healthy, so it stops the check at the core side just as the
  // unhealthy value does.
  for (const Case& c : {Case{pcommon::HealthStatus_UNHEALTHY, 0}, Case{"", 0},
                        Case{pcommon::HealthStatus_HEALTHY, 1}}) {
    auto gate = std::make_shared<dataaccesstest::CallGate>();
    auto state = std::make_shared<dataaccesstest::GatedState>(
        std::make_shared<dataaccesstest::FailingDataAccess>(), gate);
    auto data = newDataAccessMgr(std::make_shared<CoreWithHealth>(c.core), state,
                                 std::make_shared<dataaccesstest::FailingDataAccess>(), false);
    // The failing state side is unhealthy, so the combined answer is unhealthy every time.
    EXPECT_EQ(data->GetHealth(), pcommon::HealthStatus_UNHEALTHY) << c.core;
    // The health is the same in all three cases, so only the call count shows whether the state
    // side was asked.
    EXPECT_EQ(gate->Calls("GetStateDatastoreHealth"), c.stateAsked) << c.core;
  }
}

}  // namespace
}  // namespace peldor::dataaccessmgr
