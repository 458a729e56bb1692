/*
 * Puts a reader-writer lock around each table operation of a core store and forwards the call
 * unchanged. Acquisition specs and endpoint specs share muxAcqSpecsEndPts, counter sets have
 * muxCntrSets, so work on one group does not wait for the other. Reads take their lock shared,
 * inserts, updates and deletes take it exclusively. No method takes both locks, so no lock order
 * is needed here.
 */
#include <utility>

#include "dataaccessmgr/grouplocks/group_locks.h"

namespace peldor::dataaccessmgr::grouplocks {

using base::ReadGuard;
using base::WriteGuard;
using dbs::DbID;

// Callers exclude each other only if their wrappers were given the same Locks object; two wrappers
// with separate Locks do not see each other.
LockedCore::LockedCore(std::shared_ptr<dataaccess::CoreDataAccessInterface> inner,
                       std::shared_ptr<Locks> locks)
    : inner_(std::move(inner)), locks_(std::move(locks)) {}

// The guard is a local object, so the lock is held until the inner call has returned its result,
// and it is also given back when that call throws.
base::Result<int64_t> LockedCore::DeleteAcqSpecById(DbID id) {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->DeleteAcqSpecById(id);
}
base::Result<int64_t> LockedCore::DeleteAllAcqSpecs() {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->DeleteAllAcqSpecs();
}
base::Result<dbs::AcqSpec> LockedCore::GetAcqSpecById(DbID id) {
  ReadGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->GetAcqSpecById(id);
}
base::Result<std::vector<dbs::AcqSpec>> LockedCore::GetAcqSpecPaginated(int limit, DbID offsetID) {
  ReadGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->GetAcqSpecPaginated(limit, offsetID);
}
base::Result<std::vector<dbs::AcqSpec>> LockedCore::GetAcqSpecs() {
  ReadGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->GetAcqSpecs();
}
base::Result<DbID> LockedCore::InsertAcqSpec(dbs::AcqSpec& acqSpec) {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->InsertAcqSpec(acqSpec);
}
base::Error LockedCore::UpdateAcqSpec(const dbs::AcqSpec& acqSpec) {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->UpdateAcqSpec(acqSpec);
}
base::Result<int64_t> LockedCore::DeleteAllCounterSets() {
  WriteGuard g(locks_->muxCntrSets);
  return inner_->DeleteAllCounterSets();
}
base::Result<dbs::CounterSet> LockedCore::GetCounterSetByID(DbID id) {
  ReadGuard g(locks_->muxCntrSets);
  return inner_->GetCounterSetByID(id);
}
base::Result<std::vector<dbs::CounterSet>> LockedCore::GetCounterSets() {
  ReadGuard g(locks_->muxCntrSets);
  return inner_->GetCounterSets();
}
base::Result<DbID> LockedCore::InsertCounterSet(dbs::CounterSet& cntrset) {
  WriteGuard g(locks_->muxCntrSets);
  return inner_->InsertCounterSet(cntrset);
}
// Takes no lock and so does not wait for reads or writes still running in the inner store.
base::Error LockedCore::CloseCoreDB() { return inner_->CloseCoreDB(); }
// Uses the lock of the acquisition specs, so reads of those specs wait for this delete as well.
base::Result<int64_t> LockedCore::DeleteAllEndpointSpecs() {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->DeleteAllEndpointSpecs();
}
base::Result<int64_t> LockedCore::DeleteEndpointSpecs(std::string_view userID,
                                                      std::span<const DbID> dbids) {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->DeleteEndpointSpecs(userID, dbids);
}
std::string LockedCore::GetCoreDBRevision() { return inner_->GetCoreDBRevision(); }
// Without a lock, the health can be asked for while a long write holds either group.
pcommon::HealthStatus LockedCore::GetCoreDatastoreHealth() {
  return inner_->GetCoreDatastoreHealth();
}
base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> LockedCore::GetEndpointSpecs() {
  ReadGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->GetEndpointSpecs();
}
int64_t LockedCore::GetPortOfCoreDb() { return inner_->GetPortOfCoreDb(); }
base::Result<DbID> LockedCore::InsertEndpointSpec(std::string_view userID,
                                                  dbs::EndpointSpec& endpointSpec) {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->InsertEndpointSpec(userID, endpointSpec);
}
base::Error LockedCore::UpdateEndpointSpec(std::string_view userID,
                                           const dbs::EndpointSpec& endpointSpec) {
  WriteGuard g(locks_->muxAcqSpecsEndPts);
  return inner_->UpdateEndpointSpec(userID, endpointSpec);
}

}  // namespace peldor::dataaccessmgr::grouplocks
