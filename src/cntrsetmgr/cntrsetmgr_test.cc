// The counter-set manager over the in-memory SQLite store of cache-only mode.
#include <gtest/gtest.h>

#include "cache/cache_test_util.h"
#include "cntrsetmgr/store_suite.h"
#include "dataaccessmgr/cachemode/cache_mode.h"

namespace peldor::cntrsetmgr::testutil {
namespace {

struct SqliteStore {
  static void Require() {}
  std::shared_ptr<dataaccess::CoreDataAccessInterface> Core() { return core; }
  std::shared_ptr<dataaccess::CoreDataAccessInterface> core =
      dataaccessmgr::cachemode::Start(base::Context::Background(), "OrlakAgentPlatform",
                                      cache::cachetest::FreshOptions())
          .core;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, CounterSetsOnStore, SqliteStore);

}  // namespace
}  // namespace peldor::cntrsetmgr::testutil
