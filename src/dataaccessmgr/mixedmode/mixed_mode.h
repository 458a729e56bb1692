// The data-access mode of the appliance environment. The PostgreSQL stores (core, state,
// time-series) hold every record; the in-memory SQLite cache holds a copy of the core tables
// (acquisition specs, endpoints and their links, counter sets) under the PostgreSQL ids, kept
// in step by write-through and rebuilt from PostgreSQL at start and after a failed cache write
// (mixed_core.h). State operations go to PostgreSQL under the table-group locks
// (group_locks.h); time-series operations go to PostgreSQL without a lock.
//
// Telemetry: "mixedmode.acqSpec-endpoints-sync-count" and "mixedmode.countersets-sync-count"
// count the synchronisations of the two cached groups.
//
// Threads: the sides returned are safe from any number of tasks; Shutdown belongs to the
// shutdown.
#pragma once

#include <chrono>
#include <memory>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "cache/cache.h"
#include "dataaccess/dataaccess.h"
#include "dataaccessmgr/grouplocks/group_locks.h"
#include "dbs/dbs_config.h"
#include "dbs_procs/dbs_processes.h"

namespace peldor::dataaccessmgr::mixedmode {

// The mode's three sides.
struct Stores {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> core;
  std::shared_ptr<dataaccess::StateDataAccessInterface> state;
  std::shared_ptr<dataaccess::TsDataAccessInterface> ts;
  // The partition-drop task over `ts` (Start's only); dropping it stops the task and waits.
  std::shared_ptr<dbsprocs::DbsProcesses> partitionDrops;
};

struct Options {
  // How long closing the core side waits for re-synchronisations still running before it
  // closes the cache under them.
  base::Duration resyncWaitOnClose = std::chrono::seconds(30);
  // The cache's settings; tests give it databases of their own.
  cache::Options cacheOptions;
};

// Opens the PostgreSQL stores (dbs::Start), starts the partition-drop task with `ctx` and the
// action on panic of `config`, starts the cache for the empty environment and fills it from
// PostgreSQL. Every failure ends start-up with base::Panic: "Couldn't instantiate db instance in
// mixed mode", "Failed to start the DBS-processes", "Couldn't instantiate cache layer in mixed
// mode", or the store's error of a failed synchronisation (after its line); a failed store or
// cache start raises its own. The tasks end with `ctx`.
Stores Start(const base::Context& ctx, const dbs::Config& config, const Options& options = {});

// What the mode stands before: the cache's core side and the three PostgreSQL stores.
struct Sides {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> cacheCoreDB;
  std::shared_ptr<dataaccess::CoreDataAccessInterface> coreDB;
  std::shared_ptr<dataaccess::StateDataAccessInterface> stateDB;
  std::shared_ptr<dataaccess::TsDataAccessInterface> tsDB;
};

// The mode over these sides (Start's last steps; tests hand in decorated stores and locks they
// watch): fills the cache from PostgreSQL, raising base::Panic with the store's error when that
// fails.
Stores newMixedMode(
    Sides sides, const Options& options,
    std::shared_ptr<grouplocks::Locks> locks = std::make_shared<grouplocks::Locks>());

// Asks the database-server process handle that store start-up installed to shut down.
void Shutdown();

}  // namespace peldor::dataaccessmgr::mixedmode
