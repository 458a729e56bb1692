/*
 * Assembles the mode out of its parts and hands back its sides. Start opens the stores, gives the
 * partition-drop task its own reference to the time-series store, starts the cache, and passes
 * everything to newMixedMode, which wires the core and state sides to one shared set of group
 * locks. Failures leave by exception, so a caller never receives sides over an unfilled cache.
 */
#include "dataaccessmgr/mixedmode/mixed_mode.h"

#include <fmt/format.h>

#include <utility>

#include "base/errors/panic.h"
#include "dataaccessmgr/mixedmode/logger.h"
#include "dataaccessmgr/mixedmode/mixed_core.h"
#include "dataaccessmgr/mixedmode/pg_stores.h"
#include "dataaccessmgr/mixedmode/telemetry.h"
#include "dbs/dbs_start.h"
#include "dbs/tsdb.h"
#include "dbs_procs/dbs_processes.h"
#include "plogger/field.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

// The time-series store as the partition-drop task sees it.
class tsdbForDbsProcs final : public dbsprocs::TsdbInterface {
 public:
  explicit tsdbForDbsProcs(std::shared_ptr<dbs::Tsdb> tsdb) : tsdb_(std::move(tsdb)) {}

  // The task and the store each declare their own handle enum, so the value is cast across by
  // number and both must keep the same numbering.
  base::Error DropPartitionsIfExpired(dbsprocs::tsdbTableHandle handle) override {
    return tsdb_->DropPartitionsIfExpired(static_cast<dbs::tsdbTableHandle>(handle));
  }
  dbsprocs::timeToDropPartition GetTimeToDropPartitionSecs() override {
    const dbs::timeToDropPartition t = tsdb_->GetTimeToDropPartitionSecs();
    return {t.seconds, t.handle};
  }

 private:
  std::shared_ptr<dbs::Tsdb> tsdb_;
};

// The PostgreSQL state store under the group locks; the close is the mode's own.
class mixedModeState final : public grouplocks::LockedState {
 public:
  using LockedState::LockedState;

  // A side without a state store closes without error and logs nothing. This override takes no
  // group lock itself.
  base::Error CloseSttDB() override {
    if (!inner_) return {};
    Loggers().Logger().Info("Closing database StateDB instance in mixed mode");
    return inner_->CloseSttDB();
  }
};

// Doubled braces are literal in fmt, so a wait of 0 gives
// "&{cfg:{tsdbDefaultDropPartWaitSecs:0}}". Null is accepted because a failed start may leave no
// task to describe.
std::string dbsProcsText(const dbsprocs::DbsProcesses* procs) {
  if (procs == nullptr) return "<nil>";
  return fmt::format("&{{cfg:{{tsdbDefaultDropPartWaitSecs:{}}}}}",
                     procs->cfg.tsdbDefaultDropPartWaitSecs);
}

}  // namespace

Stores newMixedMode(Sides sides, const Options& options, std::shared_ptr<grouplocks::Locks> locks) {
  // `locks` is copied here and moved only into the state side below, so both sides lock the same
  // object.
  auto core = std::make_shared<mixedModeCore>(std::move(sides.cacheCoreDB), std::move(sides.coreDB),
                                              locks, newTelemetry(), options.resyncWaitOnClose);
  // Nobody else holds the mode yet: the groups are filled without their locks.
  if (base::Error err = core->syncAll()) throw base::Panic(err);
  // The partition-drop task stays null here; Start puts its own in afterwards.
  return {core, std::make_shared<mixedModeState>(std::move(sides.stateDB), std::move(locks)),
          std::move(sides.tsDB), nullptr};
}

Stores Start(const base::Context& ctx, const dbs::Config& config, const Options& options) {
  dbs::dbHandles h = dbs::Start(ctx, config);
  if (!h.coredb || !h.sttdb || !h.tsdb) {
    Loggers().Logger().Panic("Couldn't instantiate db instance in mixed mode");
  }
  dbsprocs::Config procs;
  procs.ActionOnPanic = config.ActionOnPanic;
  // The handle is copied, not moved: the same store is still needed for the time-series side
  // below.
  procs.Tsdb = std::make_shared<tsdbForDbsProcs>(h.tsdb);
  procs.tsdbDefaultDropPartWaitSecs = 0;
  auto [task, err] = dbsprocs::Start(ctx, std::move(procs));
  if (err) {
    Loggers().Logger().Error("Failed to start the DBS-processes",
                             plogger::String("dbsProcs", dbsProcsText(task.get())));
    throw base::Panic(err);
  }
  // The drop task is already running here. If this or a later step throws, unwinding releases
  // `task`, which stops it.
  std::shared_ptr<cache::Cache> c = cache::Start(ctx, "", options.cacheOptions);
  if (!c) Loggers().Logger().Panic("Couldn't instantiate cache layer in mixed mode");
  Stores stores =
      newMixedMode({std::move(c), NewPgCoreStore(std::move(h.coredb)),
                    NewPgStateStore(std::move(h.sttdb)), NewPgTsStore(std::move(h.tsdb))},
                   options);
  // From here the returned stores own the task, so it lives as long as they, or copies of the
  // pointer, do.
  stores.partitionDrops = std::move(task);
  return stores;
}

// The PostgreSQL server runs outside the program: this releases nothing but is the place where a
// server of the program's own would stop.
void Shutdown() { dbs::ShutDown(); }

}  // namespace peldor::dataaccessmgr::mixedmode
