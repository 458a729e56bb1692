// The data-access layer in mixed mode: the PostgreSQL stores (core, state, time-series) opened
// by store start-up, and the partition-drop task on the time-series store. The time-series
// operations are forwarded to the store unchanged, without a lock of the layer's own.
//
// Threads: every member is safe from any task; Close* and ShutDown belong to the shutdown.
#pragma once

#include <functional>
#include <memory>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dbs/coredb.h"
#include "dbs/dbs_config.h"
#include "dbs/sttdb.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_open.h"

namespace peldor::dataaccessmgr {

class MixedMode {
 public:
  MixedMode(std::shared_ptr<dbs::CoreDB> coredb, std::shared_ptr<dbs::StateDB> sttdb,
            std::shared_ptr<dbs::Tsdb> tsdb);
  MixedMode(const MixedMode&) = delete;
  MixedMode& operator=(const MixedMode&) = delete;

  dbs::CoreDB& CoreDB() { return *coredb_; }
  dbs::StateDB& StateDB() { return *sttdb_; }
  // Null only for a layer made without a time-series store.
  const std::shared_ptr<dbs::Tsdb>& Tsdb() const { return tsdb_; }

  // The time-series operations, forwarded.
  dbs::TsdbConfig Config();
  bool SetRetentionTime(int64_t retentionSecs);
  int64_t RetentionTimeSec();
  dbs::timeToDropPartition GetTimeToDropPartitionSecs();
  base::Error DropPartitionsIfExpired(dbs::tsdbTableHandle handle);
  int64_t GetPortOfTsDb();
  std::string GetTsDBRevision();
  // Logs "Closing database TsDB instance in mixed mode" and closes the store; nothing without
  // one.
  base::Error CloseTsDB(const std::function<void()>& preCloseChores);

 private:
  std::shared_ptr<dbs::CoreDB> coredb_;
  std::shared_ptr<dbs::StateDB> sttdb_;
  std::shared_ptr<dbs::Tsdb> tsdb_;
};

// Opens the stores (dbs::Start), then starts the partition-drop task with `ctx`, the action on
// panic of `config` and the task's default wait. A store missing after start raises base::Panic
// with "Couldn't instantiate db instance in mixed mode"; a failed store start raises its own.
std::shared_ptr<MixedMode> StartMixedMode(const base::Context& ctx, const dbs::Config& config);

}  // namespace peldor::dataaccessmgr
