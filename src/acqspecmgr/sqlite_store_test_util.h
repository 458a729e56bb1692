// For the manager's tests over SQLite: the in-memory store of cache-only mode, plain or behind a
// gate so a test can fail or hold chosen calls.
#pragma once

#include <memory>

#include "cache/cache_test_util.h"
#include "dataaccessmgr/cachemode/cache_mode.h"
#include "testing/gated_data_access.h"

namespace peldor::acqspecmgr::testutil {

inline std::shared_ptr<dataaccess::CoreDataAccessInterface> SqliteCore() {
  return dataaccessmgr::cachemode::Start(base::Context::Background(), "OrlakAgentPlatform",
                                         cache::cachetest::FreshOptions())
      .core;
}

struct GatedSqlite {
  std::shared_ptr<dataaccesstest::CallGate> gate = std::make_shared<dataaccesstest::CallGate>();
  std::shared_ptr<dataaccesstest::GatedCore> core =
      std::make_shared<dataaccesstest::GatedCore>(SqliteCore(), gate);
};

}  // namespace peldor::acqspecmgr::testutil
