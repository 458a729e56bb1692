// The data-access mode of every non-blank run-time environment: the in-memory SQLite cache is
// the only store. Core and state operations go to the cache under four reader-writer locks, one
// per table group (reads share, writes exclude; a waiting writer holds back later readers); the
// time-series side stores nothing and answers fixed results (unsupported.h).
//
// The cache has a state database only for exactly "OrlakAgentPlatform"; in any other
// environment every state operation answers "Unsupported" and the state health is unhealthy.
//
// Threads: any number of tasks may call the mode at once. The two-lock operations take the
// counter lock before the provider lock and release them in reverse; nothing takes them in the
// other order. A lock is released on every way out of the cache call, an exception included.
#pragma once

#include <memory>
#include <string_view>

#include "base/sync/context.h"
#include "base/sync/rw_lock.h"
#include "cache/cache.h"
#include "dataaccess/dataaccess.h"

namespace peldor::dataaccessmgr::cachemode {

struct Stores {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> core;
  std::shared_ptr<dataaccess::StateDataAccessInterface> state;
  std::shared_ptr<dataaccess::TsDataAccessInterface> ts;
};

// The four locks, for tests that watch the mode's order.
struct Locks {
  base::RwLock muxAcqSpecsEndPts;
  base::RwLock muxCntrSets;
  base::RwLock muxProvider;
  base::RwLock muxCntr;
};

// The mode over these stores (the cache's two sides; state may stand for a missing database).
// `locks` is shared with the caller so tests can watch it.
Stores newCacheMode(std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
                    std::shared_ptr<dataaccess::StateDataAccessInterface> state,
                    std::shared_ptr<Locks> locks);

// Starts the cache with `runTimeEnv` as given and returns the mode. `cacheOptions` lets tests
// give the cache databases of their own.
Stores Start(const base::Context& ctx, std::string_view runTimeEnv,
             const cache::Options& cacheOptions = {});

}  // namespace peldor::dataaccessmgr::cachemode
