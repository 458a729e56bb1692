#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/errors/panic.h"
#include "dataaccessmgr/dataaccessmgr.h"
#include "dataaccessmgr/logger.h"
#include "dbs/dbs_start.h"
#include "dbs/stores_test_db_util.h"
#include "plogger/log_capture.h"

namespace peldor::dataaccessmgr {
namespace {

Config StoresConfig(const std::string& runtimeEnv) {
  Config c;
  c.RuntimeEnv = runtimeEnv;
  c.DbsConfig.PostgresCoredb = dbs::storestest::CoreConnStr();
  c.DbsConfig.PostgresSttdb = dbs::storestest::StateConnStr();
  c.DbsConfig.ActionOnPanic = [] {};
  return c;
}

class DataAccessMgrPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    dbs_ = std::make_unique<dbs::storestest::StoresTestDbs>();
  }
  std::unique_ptr<dbs::storestest::StoresTestDbs> dbs_;
};

TEST_F(DataAccessMgrPg, AnEmptyEnvironmentOpensTheStoresAndClosesThemInOrder) {
  plogger::LogCapture logs(Loggers());
  base::Context ctx = base::Context::Background();
  auto [child, cancel] = base::WithCancel(ctx);
  auto data = Start(child, StoresConfig(" \t"));
  EXPECT_EQ(data->GetHealth(), pcommon::HealthStatus_HEALTHY);
  EXPECT_FALSE(data->CloseDBs());
  cancel();
  const std::string log = logs.Text();
  EXPECT_NE(log.find("Instantiating dataaccesmgr in SLTSA mode"), std::string::npos) << log;
}

TEST_F(DataAccessMgrPg, SpecsAreReadFromPostgreSQL) {
  auto [child, cancel] = base::WithCancel(base::Context::Background());
  auto data = Start(child, StoresConfig(""));
  ASSERT_FALSE(data->DeleteAllAcqSpecs().err);
  dbs::AcqSpec spec;
  spec.Counters.Cidmid.CID = "cpu.usage";
  spec.IntervalSecs = 20;
  spec.UserID = "u";
  spec.Expiration = 4102444800;
  auto [id, err] = data->InsertAcqSpec(spec);
  ASSERT_FALSE(err) << err.Text();
  auto [specs, readErr] = data->GetAcqSpecs();
  ASSERT_FALSE(readErr) << readErr.Text();
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].Id, id);
  EXPECT_EQ(specs[0].Counters.Cidmid.CID, "cpu.usage");
  EXPECT_FALSE(data->CloseDBs());
  cancel();
}

TEST_F(DataAccessMgrPg, AMissingStoreFailsTheStart) {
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
  auto [child, cancel] = base::WithCancel(base::Context::Background());
  auto mixed = Start(child, StoresConfig(""));
  EXPECT_EQ(mixed->RetentionTimeSec(), 604800);
  EXPECT_TRUE(mixed->SetRetentionTime(100));
  EXPECT_EQ(mixed->RetentionTimeSec(), 1200);
  EXPECT_EQ(mixed->Config().SizeMaxBytes, 107374182400);
  EXPECT_EQ(mixed->GetTsDBRevision(), "1.0.0");
  EXPECT_EQ(mixed->GetTimeToDropPartitionSecs().token, nullptr);
  mixed->DropPartitionsIfExpired(nullptr);
  bool chores = false;
  EXPECT_FALSE(mixed->CloseTsDB([&] { chores = true; }));
  EXPECT_TRUE(chores);
  cancel();
}

}  // namespace
}  // namespace peldor::dataaccessmgr
