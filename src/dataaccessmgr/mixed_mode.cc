/*
 * Opens the core, state and time-series stores, starts the task that drops expired partitions, and
 * afterwards forwards time-series calls to the store. StartMixedMode drives this in a fixed order:
 * stores first, then the task, then the MixedMode object that keeps the stores. The task reaches
 * the time-series store through a small adapter, which shares ownership of it with the MixedMode
 * object.
 */
#include "dataaccessmgr/mixed_mode.h"

#include <utility>

#include "base/errors/panic.h"
#include "dataaccessmgr/logger.h"
#include "dbs/dbs_start.h"
#include "dbs_procs/dbs_processes.h"
#include "plogger/field.h"

namespace peldor::dataaccessmgr {
namespace {

// The time-series store as the partition-drop task sees it.
class tsdbForDbsProcs final : public dbsprocs::TsdbInterface {
 public:
  explicit tsdbForDbsProcs(std::shared_ptr<dbs::Tsdb> tsdb) : tsdb_(std::move(tsdb)) {}

  // The task and the store each have their own handle type; the cast carries the value across
  // unchanged, so both types must number the tables alike.
  base::Error DropPartitionsIfExpired(dbsprocs::tsdbTableHandle handle) override {
    return dbs::DropPartitionsIfExpired(*tsdb_, static_cast<dbs::tsdbTableHandle>(handle));
  }
  // Copies the fields one by one, because the result types of the two modules are distinct as
  // well.
  dbsprocs::timeToDropPartition GetTimeToDropPartitionSecs() override {
    const dbs::timeToDropPartition t = dbs::GetTimeToDropPartitionSecs(*tsdb_);
    return {t.seconds, t.handle};
  }

 private:
  std::shared_ptr<dbs::Tsdb> tsdb_;
};

}  // namespace

MixedMode::MixedMode(std::shared_ptr<dbs::CoreDB> coredb, std::shared_ptr<dbs::StateDB> sttdb,
                     std::shared_ptr<dbs::Tsdb> tsdb)
    : coredb_(std::move(coredb)), sttdb_(std::move(sttdb)), tsdb_(std::move(tsdb)) {}

dbs::TsdbConfig MixedMode::Config() { return dbs::ConfigOf(*tsdb_); }
bool MixedMode::SetRetentionTime(int64_t retentionSecs) {
  return dbs::SetRetentionTime(*tsdb_, retentionSecs);
}
int64_t MixedMode::RetentionTimeSec() { return dbs::RetentionTimeSec(*tsdb_); }
dbs::timeToDropPartition MixedMode::GetTimeToDropPartitionSecs() {
  return dbs::GetTimeToDropPartitionSecs(*tsdb_);
}
base::Error MixedMode::DropPartitionsIfExpired(dbs::tsdbTableHandle handle) {
  return dbs::DropPartitionsIfExpired(*tsdb_, handle);
}
int64_t MixedMode::GetPortOfTsDb() { return dbs::GetPortOfTsDb(*tsdb_); }
std::string MixedMode::GetTsDBRevision() { return dbs::GetTsDBRevision(*tsdb_); }

base::Error MixedMode::CloseTsDB(const std::function<void()>& preCloseChores) {
  Loggers().Logger().Info("Closing database TsDB instance in mixed mode");
  // The other time-series calls dereference tsdb_ without this check and need a store to be
  // present.
  if (!tsdb_) return {};
  return dbs::CloseTsDB(*tsdb_, preCloseChores);
}

std::shared_ptr<MixedMode> StartMixedMode(const base::Context& ctx, const dbs::Config& config) {
  dbs::dbHandles h = dbs::Start(ctx, config);
  // Checked before the task is started, so the adapter is never built around a null store.
  if (!h.coredb || !h.sttdb || !h.tsdb) {
    Loggers().Logger().Panic("Couldn't instantiate db instance in mixed mode");
  }
  dbsprocs::Config procs;
  procs.ActionOnPanic = config.ActionOnPanic;
  // Copies the pointer, which the task needs for as long as it runs; h.tsdb itself is moved from
  // only in the return statement below.
  procs.Tsdb = std::make_shared<tsdbForDbsProcs>(h.tsdb);
  procs.tsdbDefaultDropPartWaitSecs = 0;
  auto [task, err] = dbsprocs::Start(ctx, std::move(procs));
  if (err) {
    Loggers().Logger().Panic("Failed to start the DBS-processes",
                             plogger::NamedErr("dbsProcs", err));
  }
  return std::make_shared<MixedMode>(std::move(h.coredb), std::move(h.sttdb), std::move(h.tsdb));
}

}  // namespace peldor::dataaccessmgr
