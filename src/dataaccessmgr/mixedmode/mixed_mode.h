// The data-access mode of the appliance environment: the PostgreSQL stores (core, state,
// time-series) opened by store start-up, with the partition-drop task on the time-series store.
// Every operation is passed to its store unchanged.
//
// Threads: the stores returned are safe from any task; Shutdown belongs to the shutdown.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "dataaccess/dataaccess.h"
#include "dbs/dbs_config.h"

namespace peldor::dataaccessmgr::mixedmode {

// The mode's three sides.
struct Stores {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> core;
  std::shared_ptr<dataaccess::StateDataAccessInterface> state;
  std::shared_ptr<dataaccess::TsDataAccessInterface> ts;
};

// Opens the stores (dbs::Start), then starts the partition-drop task with `ctx`, the action on
// panic of `config` and the task's default wait. A store missing after start raises base::Panic
// with "Couldn't instantiate db instance in mixed mode"; a failed store start raises its own.
Stores Start(const base::Context& ctx, const dbs::Config& config);

// Asks the database-server process handle that store start-up installed to shut down.
void Shutdown();

}  // namespace peldor::dataaccessmgr::mixedmode
