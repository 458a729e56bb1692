// The data-access manager: the one object through which the service reaches its stored data.
// Start picks the mode from the run-time environment: blank or empty selects mixed mode (the
// PostgreSQL stores), any other value cache-only mode. Every operation is then forwarded
// unchanged to the mode's side that serves its table group; the manager adds only the combined
// health, the orderly close and the logs of close failures.
//
// Threads: the manager is immutable once Start returns; Start and CloseDBs are serialised with
// each other by one lock, no other operation takes it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "dataaccess/dataaccess.h"
#include "dbs/dbs_config.h"
#include "dbs_procs/dbs_processes.h"

namespace peldor::dataaccessmgr {

struct Config {
  std::string RuntimeEnv;
  dbs::Config DbsConfig;
  // Mixed mode: how long closing the core side waits for cache re-synchronisations still
  // running, so shutdown does not cut one off and end the process with status 1.
  base::Duration ResyncWaitOnClose = std::chrono::seconds(30);
};

// Starts the manager in the mode the run-time environment selects; never returns null. A mode
// that cannot start raises base::Panic, which ends start-up.
std::shared_ptr<dataaccess::DataAccessInterface> Start(const base::Context& ctx,
                                                       const Config& config);

// The manager over sides already started (Start's last step; tests hand in a mode of their
// own). `isEnvSLTSA`: mixed mode serves, so CloseDBs ends with its Shutdown. `partitionDrops`,
// the task over the time-series side, is stopped and joined by CloseDBs before any store closes.
std::shared_ptr<dataaccess::DataAccessInterface> newDataAccessMgr(
    std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
    std::shared_ptr<dataaccess::StateDataAccessInterface> state,
    std::shared_ptr<dataaccess::TsDataAccessInterface> ts, bool isEnvSLTSA,
    std::shared_ptr<dbsprocs::DbsProcesses> partitionDrops = nullptr);

}  // namespace peldor::dataaccessmgr
