/*
 * Puts two reader-writer locks around the operations of a state store: muxCntr for counters and
 * their metadata, muxProvider for providers and their query summaries. Most calls need one of
 * them, shared for reads and exclusive for changes. Calls that touch both groups take muxCntr
 * first and muxProvider second, and a new method has to keep that order. Close, port, revision and
 * health are forwarded without a lock.
 */
#include <utility>

#include "dataaccessmgr/grouplocks/group_locks.h"

namespace peldor::dataaccessmgr::grouplocks {

using base::ReadGuard;
using base::WriteGuard;
using dbs::DbID;

// The locks are shared with whoever else holds the same Locks object, and the exclusion reaches
// exactly that far.
LockedState::LockedState(std::shared_ptr<dataaccess::StateDataAccessInterface> inner,
                         std::shared_ptr<Locks> locks)
    : inner_(std::move(inner)), locks_(std::move(locks)) {}

// Query summaries have no lock of their own: changing one holds back provider reads, and also
// UpsertStatsCounter, which reads under muxProvider.
base::Error LockedState::DeletePrvdrQsmry(DbID pid, std::string_view qid) {
  WriteGuard g(locks_->muxProvider);
  return inner_->DeletePrvdrQsmry(pid, qid);
}
base::Result<std::vector<dbs::PrvdrQrySmry>> LockedState::SelectPrvdrQsmry(DbID pid,
                                                                           std::string_view qid) {
  ReadGuard g(locks_->muxProvider);
  return inner_->SelectPrvdrQsmry(pid, qid);
}
base::Result<DbID> LockedState::UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) {
  WriteGuard g(locks_->muxProvider);
  return inner_->UpsertPrvdrQsmry(pqs);
}
// Does not wait for running operations, since it takes neither lock.
base::Error LockedState::CloseSttDB() { return inner_->CloseSttDB(); }
base::Result<int64_t> LockedState::DeleteAllCounters() {
  WriteGuard g(locks_->muxCntr);
  return inner_->DeleteAllCounters();
}
// Excludes both groups for the whole delete, so no reader that goes through these locks sees the
// store halfway through it. With the order reversed, this call could hold muxProvider and wait for
// muxCntr while an UpsertStatsCounter holds muxCntr and waits for muxProvider, and neither would
// ever go on.
base::Result<int64_t> LockedState::DeleteAllProviders() {
  WriteGuard g0(locks_->muxCntr);
  WriteGuard g1(locks_->muxProvider);
  return inner_->DeleteAllProviders();
}
base::Error LockedState::DeleteCounter(DbID pid, DbID cntrId) {
  WriteGuard g(locks_->muxCntr);
  return inner_->DeleteCounter(pid, cntrId);
}
// Same two locks in the same order as DeleteAllProviders; the guards are released in reverse,
// muxProvider first.
base::Result<int64_t> LockedState::DeleteProviders(std::span<const DbID> dbids) {
  WriteGuard g0(locks_->muxCntr);
  WriteGuard g1(locks_->muxProvider);
  return inner_->DeleteProviders(dbids);
}
base::Result<std::vector<std::string>> LockedState::GetAllMetrics() {
  ReadGuard g(locks_->muxCntr);
  return inner_->GetAllMetrics();
}
base::Result<std::vector<pcommon::RsrcType>> LockedState::GetAllRsrcTypes() {
  ReadGuard g(locks_->muxCntr);
  return inner_->GetAllRsrcTypes();
}
base::Result<dbs::CidMid> LockedState::GetCidMidById(DbID metaId) {
  ReadGuard g(locks_->muxCntr);
  return inner_->GetCidMidById(metaId);
}
base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
LockedState::GetExpandedCounterMetadataSummarys(DbID pid) {
  ReadGuard g(locks_->muxCntr);
  return inner_->GetExpandedCounterMetadataSummarys(pid);
}
int64_t LockedState::GetPortOfStateDb() { return inner_->GetPortOfStateDb(); }
base::Result<std::optional<dbs::Provider>> LockedState::GetProvider(const pcommon::RsrcId* rsrcId) {
  ReadGuard g(locks_->muxProvider);
  return inner_->GetProvider(rsrcId);
}
base::Result<std::optional<dbs::Provider>> LockedState::GetProviderById(DbID pid) {
  ReadGuard g(locks_->muxProvider);
  return inner_->GetProviderById(pid);
}
base::Result<std::vector<dbs::Provider>> LockedState::GetProviders() {
  ReadGuard g(locks_->muxProvider);
  return inner_->GetProviders();
}
// Guarded by muxCntr although it is not named after counters: it waits for counter writes, but not
// for changes that lock only muxProvider, such as UpdateProviderMetadata.
base::Result<std::vector<dbs::RsrcIdDef>> LockedState::GetRidsById(DbID ridsId) {
  ReadGuard g(locks_->muxCntr);
  return inner_->GetRidsById(ridsId);
}
std::string LockedState::GetStateDBRevision() { return inner_->GetStateDBRevision(); }
pcommon::HealthStatus LockedState::GetStateDatastoreHealth() {
  return inner_->GetStateDatastoreHealth();
}
// Counter reads go on during the insert. It does wait for a running UpsertStatsCounter, which
// holds muxProvider shared.
base::Error LockedState::InsertProvider(dbs::Provider& provider) {
  WriteGuard g(locks_->muxProvider);
  return inner_->InsertProvider(provider);
}
base::Result<std::map<DbID, dbs::CidMid>> LockedState::SelectCidMids(
    std::string_view cid, std::string_view metric, const std::vector<std::string>& types) {
  ReadGuard g(locks_->muxCntr);
  return inner_->SelectCidMids(cid, metric, types);
}
base::Result<std::vector<dbs::CounterMetadata>> LockedState::SelectCounterMetadata(
    bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
    const statsprovider::CounterEditionStatus& cntEdStatus) {
  ReadGuard g(locks_->muxCntr);
  return inner_->SelectCounterMetadata(isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus);
}
base::Result<std::vector<dbs::Counter>> LockedState::SelectCounters(bool isResultPxC, DbID pid,
                                                                    std::string_view cid,
                                                                    int64_t sinceSec) {
  ReadGuard g(locks_->muxCntr);
  return inner_->SelectCounters(isResultPxC, pid, cid, sinceSec);
}
// A change to counter metadata, so it is exclusive against each read under muxCntr and against
// lists being stored at once.
base::Error LockedState::UpdateEditionStatus(DbID pid, DbID metaId,
                                             const statsprovider::CounterEditionStatus& edSatus) {
  WriteGuard g(locks_->muxCntr);
  return inner_->UpdateEditionStatus(pid, metaId, edSatus);
}
base::Error LockedState::UpdateProviderMetadata(DbID pid, std::string_view metadata) {
  WriteGuard g(locks_->muxProvider);
  return inner_->UpdateProviderMetadata(pid, metadata);
}
// Exclusive on muxProvider only, so it can run beside UpsertStatsCountersAtOnce, which does not
// take that lock, but not beside UpsertStatsCounter.
base::Error LockedState::UpdateProviderTrackingSn(DbID pid, int64_t sn) {
  WriteGuard g(locks_->muxProvider);
  return inner_->UpdateProviderTrackingSn(pid, sn);
}
// The exclusive muxCntr lets one upsert run at a time. The shared muxProvider lets provider reads
// continue but keeps providers from being changed or deleted until the upsert is done.
base::Result<DbID> LockedState::UpsertStatsCounter(DbID pid,
                                                   const statsprovider::StatsCounter& statsCounter,
                                                   const dataaccess::UpsertStatsCounterTest& test) {
  WriteGuard g0(locks_->muxCntr);
  ReadGuard g1(locks_->muxProvider);
  return inner_->UpsertStatsCounter(pid, statsCounter, test);
}
// Takes muxCntr shared although it writes: several lists may be stored side by side, so the inner
// store has to cope with concurrent calls itself. What the shared lock does keep out are the
// exclusive holders, namely counter and provider deletes, edition updates and single upserts.
std::optional<dbs::UpsertedCounters> LockedState::UpsertStatsCountersAtOnce(
    DbID pid, std::span<const statsprovider::StatsCounter> counters) {
  ReadGuard g(locks_->muxCntr);
  return inner_->UpsertStatsCountersAtOnce(pid, counters);
}

}  // namespace peldor::dataaccessmgr::grouplocks
