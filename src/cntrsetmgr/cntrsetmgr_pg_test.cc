// The counter-set manager over the real core database in mixed mode (PostgreSQL with its cache):
// the same suite as over SQLite, and what reaches PostgreSQL itself.
#include <gtest/gtest.h>

#include "cntrsetmgr/store_suite.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "testing/pg.h"

namespace peldor::cntrsetmgr::testutil {
namespace {

struct PgStore {
  static void Require() { PELDOR_REQUIRE_PG(); }
  PgStore() { rig.StartMode(); }
  std::shared_ptr<dataaccess::CoreDataAccessInterface> Core() { return rig.mode.core; }
  dataaccessmgr::mixedmode::mixedtest::Rig rig;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Pg, CounterSetsOnStore, PgStore);

TEST(CounterSetsOnPostgres, TheSeededSetsAreStoredInPostgresInTheirOrder) {
  PELDOR_REQUIRE_PG();
  PgStore store;
  const std::vector<dbs::CounterSet> sets = New(store.Core())->RetrieveAll();
  ASSERT_EQ(sets.size(), 3u);
  std::vector<std::string> want;
  for (const dbs::CounterSet& set : sets) {
    want.push_back(std::to_string(set.Id) + ":" + std::to_string(CIDs(set).size()) + ":" +
                   CIDs(set).front());
  }
  EXPECT_EQ(dbs::storestest::Column(
                dbs::storestest::kCoreDbName,
                "SELECT id || ':' || jsonb_array_length(counters) || ':' || "
                "(counters->0->>'cid') FROM peldor_coredb_schema.counter_set ORDER BY id"),
            want);
}

}  // namespace
}  // namespace peldor::cntrsetmgr::testutil
