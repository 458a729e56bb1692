/*
 * Presents a dbs::StateDB handle as dataaccess::StateDataAccessInterface. Callers get the wrapper
 * from NewPgStateStore and reach the database through virtual calls, each of which makes one call
 * on the handle and returns what it gives. The handle is the only state, shared with whoever else
 * holds it, and nothing is cached, retried or logged on the way. A change to a signature in the
 * interface or in StateDB therefore has to be matched here.
 */
#include <utility>

#include "dataaccessmgr/mixedmode/pg_stores.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

using dbs::DbID;

// Each method overrides the interface's and repeats the handle's name and argument order. Being
// final and in an unnamed namespace, the class can be neither derived from nor named elsewhere.
class pgStateStore final : public dataaccess::StateDataAccessInterface {
 public:
  explicit pgStateStore(std::shared_ptr<dbs::StateDB> db) : db_(std::move(db)) {}

  base::Error DeletePrvdrQsmry(DbID pid, std::string_view qid) override {
    return db_->DeletePrvdrQsmry(pid, qid);
  }
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID pid,
                                                                std::string_view qid) override {
    return db_->SelectPrvdrQsmry(pid, qid);
  }
  // The pointer goes to the store as it is, without a null test here, and the record stays the
  // caller's.
  base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) override {
    return db_->UpsertPrvdrQsmry(pqs);
  }

  // The wrapper keeps its pointer after this call, so it does not stop later operations from
  // reaching the closed handle.
  base::Error CloseSttDB() override { return db_->CloseSttDB(); }
  base::Result<int64_t> DeleteAllCounters() override { return db_->DeleteAllCounters(); }
  base::Result<int64_t> DeleteAllProviders() override { return db_->DeleteAllProviders(); }
  base::Error DeleteCounter(DbID pid, DbID cntrId) override {
    return db_->DeleteCounter(pid, cntrId);
  }
  // The span only views the caller's ids, so they have to stay alive until the call returns.
  base::Result<int64_t> DeleteProviders(std::span<const DbID> dbids) override {
    return db_->DeleteProviders(dbids);
  }
  base::Result<std::vector<std::string>> GetAllMetrics() override { return db_->GetAllMetrics(); }
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() override {
    return db_->GetAllRsrcTypes();
  }
  base::Result<dbs::CidMid> GetCidMidById(DbID metaId) override {
    return db_->GetCidMidById(metaId);
  }
  // The map is keyed by CID and its type allows several summaries under one key, so a reader has
  // to walk each vector.
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID pid) override {
    return db_->GetExpandedCounterMetadataSummarys(pid);
  }
  int64_t GetPortOfStateDb() override { return db_->GetPortOfStateDb(); }
  // The result has two layers: an error, and an optional that can be empty without one. Test the
  // error first, then whether there is a value. The rsrcId pointer is handed on without a null
  // test here.
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId* rsrcId) override {
    return db_->GetProvider(rsrcId);
  }
  base::Result<std::optional<dbs::Provider>> GetProviderById(DbID pid) override {
    return db_->GetProviderById(pid);
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override { return db_->GetProviders(); }
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID ridsId) override {
    return db_->GetRidsById(ridsId);
  }
  std::string GetStateDBRevision() override { return db_->GetStateDBRevision(); }
  pcommon::HealthStatus GetStateDatastoreHealth() override {
    return db_->GetStateDatastoreHealth();
  }
  base::Error InsertProvider(dbs::Provider& provider) override {
    return db_->InsertProvider(provider);
  }
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric,
      const std::vector<std::string>& types) override {
    return db_->SelectCidMids(cid, metric, types);
  }
  // pid and cntrId have the same type, so swapping them would still compile; keep the order equal
  // to that of the StateDB method.
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus) override {
    return db_->SelectCounterMetadata(isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus);
  }
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                         std::string_view cid,
                                                         int64_t sinceSec) override {
    return db_->SelectCounters(isResultPxC, pid, cid, sinceSec);
  }
  // Here the second id is metaId, while DeleteCounter takes cntrId in that place. Both are DbID,
  // so the compiler does not catch one passed for the other.
  base::Error UpdateEditionStatus(DbID pid, DbID metaId,
                                  const statsprovider::CounterEditionStatus& edSatus) override {
    return db_->UpdateEditionStatus(pid, metaId, edSatus);
  }
  base::Error UpdateProviderMetadata(DbID pid, std::string_view metadata) override {
    return db_->UpdateProviderMetadata(pid, metadata);
  }
  base::Error UpdateProviderTrackingSn(DbID pid, int64_t sn) override {
    return db_->UpdateProviderTrackingSn(pid, sn);
  }
  // The test argument goes through to the store, which is where it is applied; nothing is
  // evaluated in the wrapper.
  base::Result<DbID> UpsertStatsCounter(DbID pid, const statsprovider::StatsCounter& statsCounter,
                                        const dataaccess::UpsertStatsCounterTest& test) override {
    return db_->UpsertStatsCounter(pid, statsCounter, test);
  }
  // Unlike the single-counter upsert, this returns an optional and not a Result, so an empty value
  // carries no error that a caller could log or pass on.
  std::optional<dbs::UpsertedCounters> UpsertStatsCountersAtOnce(
      DbID pid, std::span<const statsprovider::StatsCounter> counters) override {
    return db_->UpsertStatsCountersAtOnce(pid, counters);
  }

 private:
  std::shared_ptr<dbs::StateDB> db_;
};

}  // namespace

std::shared_ptr<dataaccess::StateDataAccessInterface> NewPgStateStore(
    std::shared_ptr<dbs::StateDB> sttdb) {
  return std::make_shared<pgStateStore>(std::move(sttdb));
}

}  // namespace peldor::dataaccessmgr::mixedmode
