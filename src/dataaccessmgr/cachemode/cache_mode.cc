#include "dataaccessmgr/cachemode/cache_mode.h"

#include <utility>

#include "dataaccessmgr/cachemode/logger.h"
#include "dataaccessmgr/cachemode/unsupported.h"

namespace peldor::dataaccessmgr::cachemode {
namespace {

using dbs::DbID;

// Holds one side of a lock for a scope, released on every way out.
class readLock {
 public:
  explicit readLock(base::RwLock& l) : l_(l) { l_.RLock(); }
  ~readLock() { l_.RUnlock(); }
  readLock(const readLock&) = delete;
  readLock& operator=(const readLock&) = delete;

 private:
  base::RwLock& l_;
};

class writeLock {
 public:
  explicit writeLock(base::RwLock& l) : l_(l) { l_.Lock(); }
  ~writeLock() { l_.Unlock(); }
  writeLock(const writeLock&) = delete;
  writeLock& operator=(const writeLock&) = delete;

 private:
  base::RwLock& l_;
};

class cacheMode final : public dataaccess::CoreDataAccessInterface,
                        public dataaccess::StateDataAccessInterface {
 public:
  cacheMode(std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
            std::shared_ptr<dataaccess::StateDataAccessInterface> state,
            std::shared_ptr<Locks> locks)
      : core_(std::move(core)), state_(std::move(state)), locks_(std::move(locks)) {}

  base::Error CloseCoreDB() override {
    if (!core_) return {};
    Loggers().Logger().Info("Closing CoreDB in cache only mode");
    return core_->CloseCoreDB();
  }
  base::Error CloseSttDB() override {
    if (!state_) return {};
    Loggers().Logger().Info("Closing StateDB in cache only mode");
    return state_->CloseSttDB();
  }

  base::Result<int64_t> DeleteAcqSpecById(DbID id) override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->DeleteAcqSpecById(id);
  }
  base::Result<int64_t> DeleteAllAcqSpecs() override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->DeleteAllAcqSpecs();
  }
  base::Result<dbs::AcqSpec> GetAcqSpecById(DbID id) override {
    readLock g0(locks_->muxAcqSpecsEndPts);
    return core_->GetAcqSpecById(id);
  }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int limit, DbID offsetID) override {
    readLock g0(locks_->muxAcqSpecsEndPts);
    return core_->GetAcqSpecPaginated(limit, offsetID);
  }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() override {
    readLock g0(locks_->muxAcqSpecsEndPts);
    return core_->GetAcqSpecs();
  }
  base::Result<DbID> InsertAcqSpec(dbs::AcqSpec& acqSpec) override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->InsertAcqSpec(acqSpec);
  }
  base::Error UpdateAcqSpec(const dbs::AcqSpec& acqSpec) override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->UpdateAcqSpec(acqSpec);
  }
  base::Result<int64_t> DeleteAllCounterSets() override {
    writeLock g0(locks_->muxCntrSets);
    return core_->DeleteAllCounterSets();
  }
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID id) override {
    readLock g0(locks_->muxCntrSets);
    return core_->GetCounterSetByID(id);
  }
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override {
    readLock g0(locks_->muxCntrSets);
    return core_->GetCounterSets();
  }
  base::Result<DbID> InsertCounterSet(dbs::CounterSet& cntrset) override {
    writeLock g0(locks_->muxCntrSets);
    return core_->InsertCounterSet(cntrset);
  }
  base::Result<int64_t> DeleteAllEndpointSpecs() override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->DeleteAllEndpointSpecs();
  }
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                            std::span<const DbID> dbids) override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->DeleteEndpointSpecs(userID, dbids);
  }
  std::string GetCoreDBRevision() override { return core_->GetCoreDBRevision(); }
  pcommon::HealthStatus GetCoreDatastoreHealth() override {
    return core_->GetCoreDatastoreHealth();
  }
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    readLock g0(locks_->muxAcqSpecsEndPts);
    return core_->GetEndpointSpecs();
  }
  int64_t GetPortOfCoreDb() override { return core_->GetPortOfCoreDb(); }
  base::Result<DbID> InsertEndpointSpec(std::string_view userID,
                                        dbs::EndpointSpec& endpointSpec) override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->InsertEndpointSpec(userID, endpointSpec);
  }
  base::Error UpdateEndpointSpec(std::string_view userID,
                                 const dbs::EndpointSpec& endpointSpec) override {
    writeLock g0(locks_->muxAcqSpecsEndPts);
    return core_->UpdateEndpointSpec(userID, endpointSpec);
  }
  base::Error DeletePrvdrQsmry(DbID pid, std::string_view qid) override {
    writeLock g0(locks_->muxProvider);
    return state_->DeletePrvdrQsmry(pid, qid);
  }
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID pid,
                                                                std::string_view qid) override {
    readLock g0(locks_->muxProvider);
    return state_->SelectPrvdrQsmry(pid, qid);
  }
  base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) override {
    writeLock g0(locks_->muxProvider);
    return state_->UpsertPrvdrQsmry(pqs);
  }
  base::Result<int64_t> DeleteAllCounters() override {
    writeLock g0(locks_->muxCntr);
    return state_->DeleteAllCounters();
  }
  base::Result<int64_t> DeleteAllProviders() override {
    writeLock g0(locks_->muxCntr);
    writeLock g1(locks_->muxProvider);
    return state_->DeleteAllProviders();
  }
  base::Error DeleteCounter(DbID pid, DbID cntrId) override {
    writeLock g0(locks_->muxCntr);
    return state_->DeleteCounter(pid, cntrId);
  }
  base::Result<int64_t> DeleteProviders(std::span<const DbID> dbids) override {
    writeLock g0(locks_->muxCntr);
    writeLock g1(locks_->muxProvider);
    return state_->DeleteProviders(dbids);
  }
  base::Result<std::vector<std::string>> GetAllMetrics() override {
    readLock g0(locks_->muxCntr);
    return state_->GetAllMetrics();
  }
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() override {
    readLock g0(locks_->muxCntr);
    return state_->GetAllRsrcTypes();
  }
  base::Result<dbs::CidMid> GetCidMidById(DbID metaId) override {
    readLock g0(locks_->muxCntr);
    return state_->GetCidMidById(metaId);
  }
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID pid) override {
    readLock g0(locks_->muxCntr);
    return state_->GetExpandedCounterMetadataSummarys(pid);
  }
  int64_t GetPortOfStateDb() override { return state_->GetPortOfStateDb(); }
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId* rsrcId) override {
    readLock g0(locks_->muxProvider);
    return state_->GetProvider(rsrcId);
  }
  base::Result<std::optional<dbs::Provider>> GetProviderById(DbID pid) override {
    readLock g0(locks_->muxProvider);
    return state_->GetProviderById(pid);
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override {
    readLock g0(locks_->muxProvider);
    return state_->GetProviders();
  }
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID ridsId) override {
    readLock g0(locks_->muxCntr);
    return state_->GetRidsById(ridsId);
  }
  std::string GetStateDBRevision() override { return state_->GetStateDBRevision(); }
  pcommon::HealthStatus GetStateDatastoreHealth() override {
    return state_->GetStateDatastoreHealth();
  }
  base::Error InsertProvider(dbs::Provider& provider) override {
    writeLock g0(locks_->muxProvider);
    return state_->InsertProvider(provider);
  }
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric,
      const std::vector<std::string>& types) override {
    readLock g0(locks_->muxCntr);
    return state_->SelectCidMids(cid, metric, types);
  }
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus) override {
    readLock g0(locks_->muxCntr);
    return state_->SelectCounterMetadata(isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus);
  }
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                         std::string_view cid,
                                                         int64_t sinceSec) override {
    readLock g0(locks_->muxCntr);
    return state_->SelectCounters(isResultPxC, pid, cid, sinceSec);
  }
  base::Error UpdateEditionStatus(DbID pid, DbID metaId,
                                  const statsprovider::CounterEditionStatus& edSatus) override {
    writeLock g0(locks_->muxCntr);
    return state_->UpdateEditionStatus(pid, metaId, edSatus);
  }
  base::Error UpdateProviderMetadata(DbID pid, std::string_view metadata) override {
    writeLock g0(locks_->muxProvider);
    return state_->UpdateProviderMetadata(pid, metadata);
  }
  base::Error UpdateProviderTrackingSn(DbID pid, int64_t sn) override {
    writeLock g0(locks_->muxProvider);
    return state_->UpdateProviderTrackingSn(pid, sn);
  }
  base::Result<DbID> UpsertStatsCounter(DbID pid, const statsprovider::StatsCounter& statsCounter,
                                        const dataaccess::UpsertStatsCounterTest& test) override {
    writeLock g0(locks_->muxCntr);
    readLock g1(locks_->muxProvider);
    return state_->UpsertStatsCounter(pid, statsCounter, test);
  }

 private:
  const std::shared_ptr<dataaccess::CoreDataAccessInterface> core_;
  const std::shared_ptr<dataaccess::StateDataAccessInterface> state_;
  const std::shared_ptr<Locks> locks_;
};

}  // namespace

Stores newCacheMode(std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
                    std::shared_ptr<dataaccess::StateDataAccessInterface> state,
                    std::shared_ptr<Locks> locks) {
  auto mode = std::make_shared<cacheMode>(std::move(core), std::move(state), std::move(locks));
  return {mode, mode, NewUnsupportedStores(pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY))};
}

Stores Start(const base::Context& ctx, std::string_view runTimeEnv,
             const cache::Options& cacheOptions) {
  std::shared_ptr<cache::Cache> c = cache::Start(ctx, runTimeEnv, cacheOptions);
  if (!c) Loggers().Logger().Panic("Couldn't instantiate cache only mode in non-SLTSA environment");
  // Without a state database (any environment but exactly the agent one) the state side holds
  // nothing: its operations answer "Unsupported" and its health is unhealthy.
  std::shared_ptr<dataaccess::StateDataAccessInterface> state =
      c->stateDB() ? std::shared_ptr<dataaccess::StateDataAccessInterface>(c)
                   : NewUnsupportedStores(pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY));
  return newCacheMode(c, std::move(state), std::make_shared<Locks>());
}

}  // namespace peldor::dataaccessmgr::cachemode
