// The manager over the real core database in mixed mode (PostgreSQL with its cache): the same
// suites as over SQLite.
#include <gtest/gtest.h>

#include "acqspecmgr/store_suite.h"
#include "acqspecmgr/sync_suite.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "testing/pg.h"

namespace peldor::acqspecmgr::testutil {
namespace {

struct PgStore {
  static void Require() { PELDOR_REQUIRE_PG(); }
  PgStore() { rig.StartMode(); }
  std::shared_ptr<dataaccess::AcqSpecDataInterface> Data() { return rig.mode.core; }
  std::shared_ptr<dataaccess::CoreDataAccessInterface> Core() { return rig.mode.core; }
  dataaccessmgr::mixedmode::mixedtest::Rig rig;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Pg, ManagerOnStore, PgStore);
INSTANTIATE_TYPED_TEST_SUITE_P(Pg, SyncOnStore, PgStore);

}  // namespace
}  // namespace peldor::acqspecmgr::testutil
