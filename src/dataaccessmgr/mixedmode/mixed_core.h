// The core side of mixed mode: PostgreSQL holds the core tables and the SQLite cache a copy
// that answers every core read.
//
// A write is made in PostgreSQL, then in the cache, under its group's write lock. A PostgreSQL
// failure is logged and returned, and the cache is not touched, except after a delete of
// endpoints that PostgreSQL carried out in part before it reported the failure: the cache is then
// rebuilt as below, so that it holds what PostgreSQL holds. A cache failure is logged, not
// returned: the write's lock passes to a re-synchronisation task, which rebuilds the group from
// PostgreSQL and only then releases it, so no reader of the group sees the cache between the
// failure and the end of the rebuild. A re-synchronisation that fails ends the process with
// status 1: the cache can no longer be trusted. One that fails after the close began (the cache
// closed under it) is logged and ends without that.
//
// Threads: safe from any number of tasks. The re-synchronisation tasks run on two workers of
// the side's own, joined when the side is destroyed.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "base/clock/clock.h"
#include "base/sync/executor.h"
#include "base/sync/rw_lock.h"
#include "base/sync/wait_group.h"
#include "dataaccess/dataaccess.h"
#include "dataaccessmgr/grouplocks/group_locks.h"
#include "dataaccessmgr/mixedmode/sync.h"
#include "dataaccessmgr/mixedmode/telemetry.h"
#include "plogger/plogger.h"

namespace peldor::dataaccessmgr::mixedmode {

class mixedModeCore final : public dataaccess::CoreDataAccessInterface {
 public:
  using DbID = dbs::DbID;

  // `resyncWaitOnClose`: how long CloseCoreDB waits for running re-synchronisations.
  mixedModeCore(std::shared_ptr<dataaccess::CoreDataAccessInterface> cacheCoreDB,
                std::shared_ptr<dataaccess::CoreDataAccessInterface> coreDB,
                std::shared_ptr<grouplocks::Locks> locks, std::shared_ptr<telemetry> tele,
                base::Duration resyncWaitOnClose);
  mixedModeCore(const mixedModeCore&) = delete;
  mixedModeCore& operator=(const mixedModeCore&) = delete;

  // Both groups from PostgreSQL, before anyone else holds the side (no lock is taken).
  base::Error syncAll();

  base::Result<int64_t> DeleteAcqSpecById(DbID id) override;
  base::Result<int64_t> DeleteAllAcqSpecs() override;
  base::Result<dbs::AcqSpec> GetAcqSpecById(DbID id) override;
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int limit, DbID offsetID) override;
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() override;
  base::Result<DbID> InsertAcqSpec(dbs::AcqSpec& acqSpec) override;
  base::Error UpdateAcqSpec(const dbs::AcqSpec& acqSpec) override;
  base::Result<int64_t> DeleteAllCounterSets() override;
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID id) override;
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override;
  base::Result<DbID> InsertCounterSet(dbs::CounterSet& cntrset) override;
  // Waits for running re-synchronisations (at most resyncWaitOnClose), closes the cache, then
  // PostgreSQL; the cache's result only when there is no PostgreSQL store.
  base::Error CloseCoreDB() override;
  base::Result<int64_t> DeleteAllEndpointSpecs() override;
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                            std::span<const DbID> dbids) override;
  std::string GetCoreDBRevision() override;
  // PostgreSQL's core health.
  pcommon::HealthStatus GetCoreDatastoreHealth() override;
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override;
  int64_t GetPortOfCoreDb() override;
  base::Result<DbID> InsertEndpointSpec(std::string_view userID,
                                        dbs::EndpointSpec& endpointSpec) override;
  base::Error UpdateEndpointSpec(std::string_view userID,
                                 const dbs::EndpointSpec& endpointSpec) override;

 private:
  enum class group { acqSpecsEndpoints, cntrSets };

  template <class Pg, class Cache, class Fields>
  auto writeThrough(group g, Pg&& pg, Cache&& cache, plogger::Message dbMsg,
                    plogger::Message cacheMsg, Fields&& fields) -> decltype(pg());
  base::RwLock& lockOf(group g);
  // The group's write lock is held by the caller and passes to the task.
  void startResync(group g);
  void resync(group g);
  // Releases the group's write lock and counts the task out.
  void endResync(group g);
  syncStores stores() { return {*cacheCoreDB_, *coreDB_, *tele_}; }

  const std::shared_ptr<dataaccess::CoreDataAccessInterface> cacheCoreDB_;
  const std::shared_ptr<dataaccess::CoreDataAccessInterface> coreDB_;
  const std::shared_ptr<grouplocks::Locks> locks_;
  const std::shared_ptr<telemetry> tele_;
  const base::Duration resyncWaitOnClose_;
  std::atomic<bool> closing_{false};
  base::WaitGroup resyncs_;
  std::atomic<int> running_{0};
  // Last, so its workers are joined before anything they use goes away.
  base::Executor resyncTasks_;
};

}  // namespace peldor::dataaccessmgr::mixedmode
