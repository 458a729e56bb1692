// The data-access mode of every non-blank run-time environment: the in-memory SQLite cache is
// the only store. Core and state operations go to the cache under the four table-group locks
// (group_locks.h); the time-series side stores nothing and answers fixed results
// (unsupported.h).
//
// The cache has a state database only for exactly "OrlakAgentPlatform"; in any other
// environment every state operation answers "Unsupported" and the state health is unhealthy.
//
// Threads: any number of tasks may call the mode at once.
#pragma once

#include <memory>
#include <string_view>

#include "base/sync/context.h"
#include "cache/cache.h"
#include "dataaccess/dataaccess.h"
#include "dataaccessmgr/grouplocks/group_locks.h"

namespace peldor::dataaccessmgr::cachemode {

struct Stores {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> core;
  std::shared_ptr<dataaccess::StateDataAccessInterface> state;
  std::shared_ptr<dataaccess::TsDataAccessInterface> ts;
};

// The mode over these stores (the cache's two sides; state may stand for a missing database).
Stores newCacheMode(std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
                    std::shared_ptr<dataaccess::StateDataAccessInterface> state,
                    std::shared_ptr<grouplocks::Locks> locks);

// Starts the cache with `runTimeEnv` as given and returns the mode. `cacheOptions` lets tests
// give the cache databases of their own.
Stores Start(const base::Context& ctx, std::string_view runTimeEnv,
             const cache::Options& cacheOptions = {});

}  // namespace peldor::dataaccessmgr::cachemode
