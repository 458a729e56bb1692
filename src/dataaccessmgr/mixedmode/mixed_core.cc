/*
 * Keeps a cache store in step with the database: writes go to the database first and then to the
 * cache, reads of the tables are answered by the cache alone. One write lock per group covers both
 * steps. If the cache step fails, the lock is not released but handed to a background task, which
 * reloads the group from the database and then unlocks it, so readers wait and never get the stale
 * copy. CloseCoreDB gives such tasks a limited time before it closes the cache and then the
 * database.
 */
#include "dataaccessmgr/mixedmode/mixed_core.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/sync/context.h"
#include "dataaccessmgr/mixedmode/log_fields.h"
#include "dataaccessmgr/mixedmode/logger.h"
#include "plogger/field.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

using dbs::DbID;
using logFields = std::vector<plogger::Field>;

// The two overloads let writeThrough treat operations returning a plain Error and those returning
// a Result alike.
const base::Error& errorOf(const base::Error& err) { return err; }
// Returns a reference into its argument, so a caller passing a temporary must copy the error
// within the same expression.
template <class T>
const base::Error& errorOf(const base::Result<T>& r) {
  return r.err;
}

// Takes the fields by value because it appends the error as the last one.
void logFailure(const plogger::Message& msg, logFields f, const base::Error& err) {
  f.push_back(plogger::Err(err));
  Loggers().Logger().Log(plogger::Level::Error, msg, f);
}

base::ExecutorConfig resyncExecutorConfig() {
  base::ExecutorConfig c;
  // One task per group at most: a task holds its group's write lock until it ends.
  c.workers = 2;
  // endResync unlocks the group shortly before its task has returned, so a new task for that group
  // can be submitted while the old worker is still finishing. The queue has room for one such task
  // per group.
  c.queue_capacity = 2;
  c.name = "mixedmode-resync";
  // No recovery wrapper: what escapes a task is handled by the task itself.
  c.recover = [](const std::function<void()>& run) { run(); };
  return c;
}

}  // namespace

mixedModeCore::mixedModeCore(std::shared_ptr<dataaccess::CoreDataAccessInterface> cacheCoreDB,
                             std::shared_ptr<dataaccess::CoreDataAccessInterface> coreDB,
                             std::shared_ptr<grouplocks::Locks> locks,
                             std::shared_ptr<telemetry> tele, base::Duration resyncWaitOnClose)
    : cacheCoreDB_(std::move(cacheCoreDB)),
      coreDB_(std::move(coreDB)),
      locks_(std::move(locks)),
      tele_(std::move(tele)),
      resyncWaitOnClose_(resyncWaitOnClose),
      resyncTasks_(resyncExecutorConfig()) {}

base::Error mixedModeCore::syncAll() { return syncAllTablesFromDbToCache(stores()); }

base::RwLock& mixedModeCore::lockOf(group g) {
  return g == group::acqSpecsEndpoints ? locks_->muxAcqSpecsEndPts : locks_->muxCntrSets;
}

// The result type follows the database operation, and the caller gets that result whatever happens
// to the cache. The fields are passed as a function and built only on a failure, so a successful
// write encodes no record for the log.
template <class Pg, class Cache, class Fields>
auto mixedModeCore::writeThrough(group g, Pg&& pg, Cache&& cache, plogger::Message dbMsg,
                                 plogger::Message cacheMsg, Fields&& logFields) -> decltype(pg()) {
  base::WriteGuard lock(lockOf(g));
  auto res = pg();
  // The database refused the write, so the cache is left untouched and the guard unlocks as usual.
  if (const base::Error& err = errorOf(res)) {
    logFailure(dbMsg, logFields(), err);
    return res;
  }
  // Copies the error, since the result of cache() is a temporary that is gone after this
  // condition.
  if (base::Error err = errorOf(cache())) {
    logFailure(cacheMsg, logFields(), err);
    // From here on the guard no longer unlocks; endResync does it. Releasing the lock and taking
    // it again in the task would let readers in between at a cache that lacks this write.
    lock.Dismiss();
    startResync(g);
  }
  // Still the success of the database: a failed cache step is logged and repaired, not reported to
  // the caller.
  return res;
}

// The caller must hold the group's write lock and have dismissed its guard. Both counts go up
// before the task is submitted, as the task may reach endResync before TrySubmit has even
// returned.
void mixedModeCore::startResync(group g) {
  resyncs_.Add(1);
  running_.fetch_add(1);
  if (!resyncTasks_.TrySubmit([this, g] { resync(g); })) {
    // Only a side being destroyed refuses tasks; nobody is left to read the group.
    endResync(g);
  }
}

// Counterpart of startResync, to be called exactly once for each start. It usually runs on a
// worker and unlocks what another thread locked, so the lock must not be tied to its thread.
void mixedModeCore::endResync(group g) {
  lockOf(g).Unlock();
  running_.fetch_sub(1);
  resyncs_.Done();
}

// Runs on a worker with the group's write lock already held, so it must not take that lock again.
void mixedModeCore::resync(group g) {
  base::Error err;
  try {
    err = g == group::acqSpecsEndpoints ? syncAcqSpecsEndpointsFromDBToCache(stores())
                                        : syncCntrSetsFromDBToCache(stores());
  } catch (const std::exception& e) {
    // The executor adds no recovery, so an exception is turned into an error here and handled like
    // any other failed reload.
    err = base::Error::New(e.what());
  }
  // A failure once the close began is the closed cache's: the process is ending anyway.
  if (err && !closing_.load()) {
    Loggers().Logger().Fatal("Re-synchronisation of the cache from DB failed", plogger::Err(err));
  }
  endResync(g);
}

// The same record object goes to both stores, database first, so anything the database insert
// writes into it is what the cache insert receives.
base::Result<DbID> mixedModeCore::InsertAcqSpec(dbs::AcqSpec& acqSpec) {
  return writeThrough(
      group::acqSpecsEndpoints, [&] { return coreDB_->InsertAcqSpec(acqSpec); },
      [&] { return cacheCoreDB_->InsertAcqSpec(acqSpec); }, "Failed to insert AcqSpec to DB",
      "Failed to insert AcqSpec to cache",
      [&] { return logFields{acqSpecField("acqspec", acqSpec)}; });
}

base::Error mixedModeCore::UpdateAcqSpec(const dbs::AcqSpec& acqSpec) {
  return writeThrough(
      group::acqSpecsEndpoints, [&] { return coreDB_->UpdateAcqSpec(acqSpec); },
      [&] { return cacheCoreDB_->UpdateAcqSpec(acqSpec); }, "Failed to update AcqSpec in DB",
      "Failed to update AcqSpec to cache",
      [&] { return logFields{acqSpecField("acqspec", acqSpec)}; });
}

base::Result<int64_t> mixedModeCore::DeleteAcqSpecById(DbID id) {
  return writeThrough(
      group::acqSpecsEndpoints, [&] { return coreDB_->DeleteAcqSpecById(id); },
      [&] { return cacheCoreDB_->DeleteAcqSpecById(id); }, "Failed to delete AcqSpec in DB",
      "Failed to delete AcqSpec in cache",
      [&] { return logFields{plogger::Int("acqspecId", id)}; });
}

base::Result<int64_t> mixedModeCore::DeleteAllAcqSpecs() {
  return writeThrough(
      group::acqSpecsEndpoints, [&] { return coreDB_->DeleteAllAcqSpecs(); },
      [&] { return cacheCoreDB_->DeleteAllAcqSpecs(); }, "Failed to delete all AcqSpecs from DB",
      "Failed to delete all AcqSpecs from cache", [] { return logFields{}; });
}

base::Result<DbID> mixedModeCore::InsertEndpointSpec(std::string_view userID,
                                                     dbs::EndpointSpec& endpointSpec) {
  return writeThrough(
      group::acqSpecsEndpoints, [&] { return coreDB_->InsertEndpointSpec(userID, endpointSpec); },
      [&] { return cacheCoreDB_->InsertEndpointSpec(userID, endpointSpec); },
      "Failed to insert EndpointSpec to DB", "Failed to insert EndpointSpec to cache",
      [&] {
        return logFields{plogger::String("userId", std::string(userID)),
                         endpointSpecField("endpointSpec", endpointSpec)};
      });
}

base::Error mixedModeCore::UpdateEndpointSpec(std::string_view userID,
                                              const dbs::EndpointSpec& endpointSpec) {
  return writeThrough(
      group::acqSpecsEndpoints, [&] { return coreDB_->UpdateEndpointSpec(userID, endpointSpec); },
      [&] { return cacheCoreDB_->UpdateEndpointSpec(userID, endpointSpec); },
      "Failed to update EndpointSpec in DB", "Failed to update EndpointSpec to cache",
      [&] {
        return logFields{plogger::String("userId", std::string(userID)),
                         endpointSpecField("endpointSpec", endpointSpec)};
      });
}

// Does not use writeThrough, because a failed database call may still have deleted rows, and then
// the cache has to be reloaded as well.
base::Result<int64_t> mixedModeCore::DeleteEndpointSpecs(std::string_view userID,
                                                         std::span<const DbID> dbids) {
  const auto fields = [&] {
    return logFields{plogger::String("userId", std::string(userID)),
                     idsField("endpointSpecIds", dbids)};
  };
  base::WriteGuard lock(lockOf(group::acqSpecsEndpoints));
  base::Result<int64_t> res = coreDB_->DeleteEndpointSpecs(userID, dbids);
  if (res.err) {
    logFailure("Failed to delete EndpointSpec in DB", fields(), res.err);
    // PostgreSQL deletes the caller's rows of the list before it finds that some of the list was
    // not deleted (another user's, or gone): those rows, and the specs' links to them, must
    // leave the cache too. The caller still sees the failure.
    if (res.value > 0) {
      lock.Dismiss();
      startResync(group::acqSpecsEndpoints);
    }
    return res;
  }
  // The database deleted the whole list, so the cache can repeat the same call; only if that fails
  // is the group reloaded.
  if (base::Error err = cacheCoreDB_->DeleteEndpointSpecs(userID, dbids).err) {
    logFailure("Failed to delete EndpointSpec in cache", fields(), err);
    lock.Dismiss();
    startResync(group::acqSpecsEndpoints);
  }
  return res;
}

base::Result<int64_t> mixedModeCore::DeleteAllEndpointSpecs() {
  return writeThrough(
      group::acqSpecsEndpoints, [&] { return coreDB_->DeleteAllEndpointSpecs(); },
      [&] { return cacheCoreDB_->DeleteAllEndpointSpecs(); },
      "Failed to delete all EndpointSpecs in DB", "Failed to delete all EndpointSpecs in cache",
      [] { return logFields{}; });
}

// Counter sets have their own group, so a failed cache step here blocks only counter-set reads
// during the reload.
base::Result<DbID> mixedModeCore::InsertCounterSet(dbs::CounterSet& cntrset) {
  return writeThrough(
      group::cntrSets, [&] { return coreDB_->InsertCounterSet(cntrset); },
      [&] { return cacheCoreDB_->InsertCounterSet(cntrset); }, "Failed to insert CounterSet to DB",
      "Failed to insert CounterSet to cache",
      [&] { return logFields{counterSetField("counterset", cntrset)}; });
}

base::Result<int64_t> mixedModeCore::DeleteAllCounterSets() {
  return writeThrough(
      group::cntrSets, [&] { return coreDB_->DeleteAllCounterSets(); },
      [&] { return cacheCoreDB_->DeleteAllCounterSets(); },
      "Failed to delete all CounterSets from DB", "Failed to delete all CounterSets from cache",
      [] { return logFields{}; });
}

// Waits while the group is being written or reloaded, then reads only the cache; an id missing
// there is not looked up in the database.
base::Result<dbs::AcqSpec> mixedModeCore::GetAcqSpecById(DbID id) {
  base::ReadGuard g(locks_->muxAcqSpecsEndPts);
  return cacheCoreDB_->GetAcqSpecById(id);
}

base::Result<std::vector<dbs::AcqSpec>> mixedModeCore::GetAcqSpecPaginated(int limit,
                                                                           DbID offsetID) {
  base::ReadGuard g(locks_->muxAcqSpecsEndPts);
  return cacheCoreDB_->GetAcqSpecPaginated(limit, offsetID);
}

base::Result<std::vector<dbs::AcqSpec>> mixedModeCore::GetAcqSpecs() {
  base::ReadGuard g(locks_->muxAcqSpecsEndPts);
  return cacheCoreDB_->GetAcqSpecs();
}

base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>>
mixedModeCore::GetEndpointSpecs() {
  base::ReadGuard g(locks_->muxAcqSpecsEndPts);
  return cacheCoreDB_->GetEndpointSpecs();
}

base::Result<dbs::CounterSet> mixedModeCore::GetCounterSetByID(DbID id) {
  base::ReadGuard g(locks_->muxCntrSets);
  return cacheCoreDB_->GetCounterSetByID(id);
}

base::Result<std::vector<dbs::CounterSet>> mixedModeCore::GetCounterSets() {
  base::ReadGuard g(locks_->muxCntrSets);
  return cacheCoreDB_->GetCounterSets();
}

base::Error mixedModeCore::CloseCoreDB() {
  // Set before the wait and before the cache is closed, so that a reload which fails because its
  // cache was closed beneath it does not reach the Fatal call in resync.
  closing_.store(true);
  if (running_.load() > 0) {
    Loggers().Logger().Info("Waiting for running cache re-synchronisations before closing",
                            plogger::Duration("wait", resyncWaitOnClose_));
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), resyncWaitOnClose_);
    // Returns when the running reloads are done or when the time is up. In the second case the
    // close goes on while a reload may still be at work.
    resyncs_.Wait(ctx);
    cancel();
  }
  base::Error cacheErr;
  if (cacheCoreDB_) {
    Loggers().Logger().Info("Closing cache CoreDB in mixed mode");
    cacheErr = cacheCoreDB_->CloseCoreDB();
  }
  // A side without a database reports the result of closing the cache.
  if (!coreDB_) return cacheErr;
  Loggers().Logger().Info("Closing database CoreDB instance in mixed mode");
  return coreDB_->CloseCoreDB();
}

// Health, revision and port describe the database and not the cache, and are asked without a group
// lock, so a running reload does not delay them.
pcommon::HealthStatus mixedModeCore::GetCoreDatastoreHealth() {
  return coreDB_->GetCoreDatastoreHealth();
}

std::string mixedModeCore::GetCoreDBRevision() { return coreDB_->GetCoreDBRevision(); }

int64_t mixedModeCore::GetPortOfCoreDb() { return coreDB_->GetPortOfCoreDb(); }

}  // namespace peldor::dataaccessmgr::mixedmode
