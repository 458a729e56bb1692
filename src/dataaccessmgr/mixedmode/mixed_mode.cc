#include "dataaccessmgr/mixedmode/mixed_mode.h"

#include <utility>

#include "dataaccessmgr/mixedmode/logger.h"
#include "dataaccessmgr/mixedmode/pg_stores.h"
#include "dbs/dbs_start.h"
#include "dbs/tsdb_open.h"
#include "dbs_procs/dbs_processes.h"
#include "plogger/field.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

// The time-series store as the partition-drop task sees it.
class tsdbForDbsProcs final : public dbsprocs::TsdbInterface {
 public:
  explicit tsdbForDbsProcs(std::shared_ptr<dbs::Tsdb> tsdb) : tsdb_(std::move(tsdb)) {}

  base::Error DropPartitionsIfExpired(dbsprocs::tsdbTableHandle handle) override {
    return dbs::DropPartitionsIfExpired(*tsdb_, static_cast<dbs::tsdbTableHandle>(handle));
  }
  dbsprocs::timeToDropPartition GetTimeToDropPartitionSecs() override {
    const dbs::timeToDropPartition t = dbs::GetTimeToDropPartitionSecs(*tsdb_);
    return {t.seconds, t.handle};
  }

 private:
  std::shared_ptr<dbs::Tsdb> tsdb_;
};

}  // namespace

Stores Start(const base::Context& ctx, const dbs::Config& config) {
  dbs::dbHandles h = dbs::Start(ctx, config);
  if (!h.coredb || !h.sttdb || !h.tsdb) {
    Loggers().Logger().Panic("Couldn't instantiate db instance in mixed mode");
  }
  dbsprocs::Config procs;
  procs.ActionOnPanic = config.ActionOnPanic;
  procs.Tsdb = std::make_shared<tsdbForDbsProcs>(h.tsdb);
  procs.tsdbDefaultDropPartWaitSecs = 0;
  auto [task, err] = dbsprocs::Start(ctx, std::move(procs));
  if (err) {
    Loggers().Logger().Panic("Failed to start the DBS-processes",
                             plogger::NamedErr("dbsProcs", err));
  }
  return Stores{NewPgCoreStore(std::move(h.coredb)), NewPgStateStore(std::move(h.sttdb)),
                NewPgTsStore(std::move(h.tsdb))};
}

// The PostgreSQL server runs outside the program: this releases nothing but is the place where a
// server of the program's own would stop.
void Shutdown() { dbs::ShutDown(); }

}  // namespace peldor::dataaccessmgr::mixedmode
