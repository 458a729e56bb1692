/*
 * Runs Start against real PostgreSQL databases and checks what it leaves behind: the open stores,
 * the sizes saved in the core database and the log lines. Each test gets fresh databases from the
 * fixture, but the environment and the opener function are process-wide, so a test that changes
 * them puts them back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <tuple>

#include "base/errors/panic.h"
#include "dbs/dbs_start.h"
#include "dbs/records/log_capture_test_util.h"
#include "dbs/stores_test_db_util.h"
#include "dbs/tsdb_open.h"
#include "dbs/tsdb_test_db_util.h"

namespace peldor::dbs {
namespace {

constexpr int64_t kGiB = 1073741824;

class DbsStartPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    dbs_ = std::make_unique<storestest::StoresTestDbs>();
  }

  Config StoresConfig() {
    Config c;
    c.PostgresCoredb = storestest::CoreConnStr();
    c.PostgresSttdb = storestest::StateConnStr();
    return c;
  }

  // Reads both sizes from the configuration row as one "max/watermark" text, bypassing the stores.
  std::string StoredSizes() {
    return storestest::Column(storestest::kCoreDbName,
                              "SELECT (config->>'tsdbSizeMaxBytes') || '/' || "
                              "(config->>'tsdbSizeWatermark') FROM "
                              "peldor_coredb_schema.peldor_config WHERE id=1")[0];
  }

  std::unique_ptr<storestest::StoresTestDbs> dbs_;
};

TEST_F(DbsStartPg, OpensTheThreeStoresAndStoresTheDefaultSizesOnce) {
  // Puts a recognisable password in the environment so that the log can be searched for it.
  setenv("PGPASSWORD", "pg-secret-never-logged", 1);
  {
    LogCapture logs;
    Config c = StoresConfig();
    c.TsdbPartRangeSecs = 7200;
    dbHandles h = Start(base::Context::Background(), c);
    ASSERT_TRUE(h.coredb && h.sttdb && h.tsdb);
    EXPECT_EQ(h.tsdb->RetentionTimeSec(), 604800);
    EXPECT_EQ(tsdbtest::Internals::Table(*h.tsdb).partRangeSecs(), 7200);
    EXPECT_EQ(h.tsdb->Config().SizeMaxBytes, 107374182400);
    EXPECT_EQ(h.tsdb->Config().numDPsPerEvalTsdbSize, 1000000);
    const std::string log = logs.Text();
    for (const char* text :
         {"CoreDB revision current", "StateDB revision current",
          "Using default TSDB max size and watermark", "TSDB revision current"}) {
      EXPECT_NE(log.find(text), std::string::npos) << text << " in\n" << log;
    }
    EXPECT_EQ(log.find("pg-secret-never-logged"), std::string::npos) << log;
    // The defaults are 100 GiB and 90 GiB: 100 * 1073741824 and 90 * 1073741824.
    EXPECT_EQ(StoredSizes(), "107374182400/96636764160");
    std::ignore = h.tsdb->CloseTsDB([] {});
  }
  unsetenv("PGPASSWORD");
  LogCapture logs;
  dbHandles h = Start(base::Context::Background(), StoresConfig());
  EXPECT_NE(logs.Text().find("Using TSDB sizes present in CoreDB config"), std::string::npos);
  // The first start's 7200 was an override for that run only, so the range is back at 3600.
  EXPECT_EQ(tsdbtest::Internals::Table(*h.tsdb).partRangeSecs(), 3600);
  std::ignore = h.tsdb->CloseTsDB([] {});
}

TEST_F(DbsStartPg, GivenSizesAreStoredAndSetTheCheckInterval) {
  // First case: 1073741824 - 1052266986 = 21474838, and divided by 200 that is 107374 in whole
  // numbers. In the second, 1 GiB / 200 = 5368709 exceeds the bound of 1000000.
  const struct {
    int64_t max, watermark, perEval;
  } cases[] = {
      {kGiB, 1052266986, 107374},       // (max - watermark) / 200
      {20 * kGiB, 19 * kGiB, 1000000},  // bounded
  };
  for (const auto& c : cases) {
    Config cfg = StoresConfig();
    cfg.DbConfig.TsdbSizeMaxBytes = c.max;
    cfg.DbConfig.TsdbSizeWatermark = c.watermark;
    LogCapture logs;
    dbHandles h = Start(base::Context::Background(), cfg);
    EXPECT_NE(logs.Text().find("Saved TSDB sizes specified by the user in CoreDB config"),
              std::string::npos);
    EXPECT_EQ(h.tsdb->Config().numDPsPerEvalTsdbSize, c.perEval) << c.max;
    EXPECT_EQ(StoredSizes(), std::to_string(c.max) + "/" + std::to_string(c.watermark));
    std::ignore = h.tsdb->CloseTsDB([] {});
  }
}

TEST_F(DbsStartPg, FailuresEndStartUp) {
  Config bad = StoresConfig();
  bad.DbConfig.TsdbSizeMaxBytes = 10 * kGiB;  // no watermark
  try {
    Start(base::Context::Background(), bad);
    ADD_FAILURE() << "no failure";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "Both TSDB max size and watermark should be specified or none");
  }
  // The refused maximum was not saved, and the row still holds zeros.
  EXPECT_EQ(StoredSizes(), "0/0");

  funcInitDbs saved = FuncInitDbs();
  // The generic lambda accepts the opener's whole argument list and fails without touching a
  // database.
  FuncInitDbs() = [](auto&&...) {
    return dbHandles{nullptr, nullptr, nullptr, base::Error::New("Failed to open CoreDB")};
  };
  try {
    Start(base::Context::Background(), StoresConfig());
    ADD_FAILURE() << "no failure";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "Failed to open CoreDB");
  }
  // Restores the shared opener, or later tests in this process would fail to start.
  FuncInitDbs() = saved;
}

}  // namespace
}  // namespace peldor::dbs
