/*
 * Refills cached tables by one pattern: empty the cache's table, read all rows from PostgreSQL,
 * insert them one by one. The public functions chain these steps and stop at the first error,
 * which each step has already logged through failed(). No transaction spans the steps, so a failed
 * run can leave the cache empty or partly filled. Nothing is kept between calls; a new run starts
 * again from the delete.
 */
#include "dataaccessmgr/mixedmode/sync.h"

#include "dataaccessmgr/mixedmode/log_fields.h"
#include "dataaccessmgr/mixedmode/logger.h"
#include "plogger/field.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

// Logs the message with the caller's fields, puts the error last, and returns that same error so
// that a call site can log and leave in one return statement.
template <class... Fs>
base::Error failed(const base::Error& err, plogger::Message msg, const Fs&... fields) {
  Loggers().Logger().Error(msg, fields..., plogger::Err(err));
  return err;
}

base::Error syncEndpointSpecsFromDBToCache(const syncStores& s) {
  // The delete comes before the read, so if PostgreSQL then fails to answer, the cached endpoints
  // are already gone.
  if (auto [n, err] = s.cacheCoreDB.DeleteAllEndpointSpecs(); err) {
    return failed(err, "Failed to sync DB and cache - Delete all EndpointSpecs from cache failed");
  }
  auto [byUser, err] = s.coreDB.GetEndpointSpecs();
  if (err) return failed(err, "Failed to sync DB and cache - Get EndpointSpecs from DB failed");
  // Rows are taken by mutable reference because the insert takes one. With two endpoints for one
  // user and one for another, three inserts run; if the second fails, one row stays in the cache.
  for (auto& [userId, endpoints] : byUser) {
    for (dbs::EndpointSpec& endpoint : endpoints) {
      if (auto [id, insErr] = s.cacheCoreDB.InsertEndpointSpec(userId, endpoint); insErr) {
        return failed(insErr,
                      "Failed to sync DB and cache for EndpointSpecs - Insert EndpointSpec to "
                      "cache failed",
                      plogger::String("userId", userId),
                      endpointSpecField("endpointspec", endpoint));
      }
    }
  }
  Loggers().Logger().Info("Synced EndpointSpecs successfully from DB to cache");
  return {};
}

base::Error syncAcqSpecsFromDBToCache(const syncStores& s) {
  if (auto [n, err] = s.cacheCoreDB.DeleteAllAcqSpecs(); err) {
    return failed(err, "Failed to sync DB and cache - Delete all AcqSpecs from cache failed");
  }
  auto [specs, err] = s.coreDB.GetAcqSpecs();
  if (err) return failed(err, "Failed to sync DB and cache - Get AcqSpecs from DB failed");
  for (dbs::AcqSpec& spec : specs) {
    // Any error ends the run, even one that comes with a usable id, so an insert that reports a
    // conflict is not skipped over.
    if (auto [id, insErr] = s.cacheCoreDB.InsertAcqSpec(spec); insErr) {
      return failed(insErr,
                    "Failed to sync DB and cache for AcqSpecs - Insert AcqSpec to cache failed",
                    acqSpecField("acqspec", spec));
    }
  }
  Loggers().Logger().Info("Synced Acqspecs successfully from DB to cache");
  return {};
}

}  // namespace

base::Error syncAcqSpecsEndpointsFromDBToCache(const syncStores& s) {
  s.tele.acqSpecEndpointsSyncCountInc();
  // If the endpoints fail, the cached specs are left untouched.
  if (base::Error err = syncEndpointSpecsFromDBToCache(s)) return err;
  return syncAcqSpecsFromDBToCache(s);
}

base::Error syncCntrSetsFromDBToCache(const syncStores& s) {
  s.tele.counterSetsSyncCountInc();
  if (auto [n, err] = s.cacheCoreDB.DeleteAllCounterSets(); err) {
    return failed(err, "Failed to sync DB and cache - Delete all counterSets from cache failed");
  }
  auto [sets, err] = s.coreDB.GetCounterSets();
  if (err) return failed(err, "Failed to sync DB and cache - Get counterSets from DB failed");
  for (dbs::CounterSet& set : sets) {
    if (auto [id, insErr] = s.cacheCoreDB.InsertCounterSet(set); insErr) {
      return failed(insErr,
                    "Failed to sync DB and cache for counterSets - Insert counterSets to cache "
                    "failed",
                    counterSetField("counterSet", set));
    }
  }
  Loggers().Logger().Info("Synced counterSets successfully from DB to cache");
  return {};
}

base::Error syncAllTablesFromDbToCache(const syncStores& s) {
  // A failure here returns before the counter-set counter moves, so the two counters can drift
  // apart.
  if (base::Error err = syncAcqSpecsEndpointsFromDBToCache(s)) return err;
  return syncCntrSetsFromDBToCache(s);
}

}  // namespace peldor::dataaccessmgr::mixedmode
