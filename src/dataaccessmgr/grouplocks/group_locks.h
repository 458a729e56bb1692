// The four table-group locks of the data-access modes and the lock each operation takes, kept
// in one place so both modes guard the same operations the same way.
//
//   muxAcqSpecsEndPts  acquisition specs, endpoints and the links between them
//   muxCntrSets        counter sets
//   muxProvider        providers and provider query summaries
//   muxCntr            counters, counter metadata and resource-id schemas
//
// Reads take the read side and share it, writes take the write side and exclude every other
// operation of the group; a waiting writer holds back later readers. UpsertStatsCounter (counter
// lock for writing, then provider lock for reading), DeleteProviders and DeleteAllProviders
// (counter lock, then provider lock, both for writing) are the only operations that take two
// locks; nothing takes them in the other order, and they are released in reverse. Close, health,
// port and revision operations take no lock.
//
// LockedCore and LockedState pass every operation to the store they stand before, with the same
// arguments and results, holding its lock for the length of the call (an exception included).
// A provider's counter list stored at once (UpsertStatsCountersAtOnce) takes only the read side of
// the counter lock: such lists delete nothing, so they may be stored side by side, and only the
// operations that delete catalogue rows, whose sweep must not run beside links being written,
// wait for them. A list that cannot be stored at once is stored counter by counter through the
// locked UpsertStatsCounter. A mode derives from them to add what is its own (its close logs,
// for example).
//
// Threads: safe from any number of tasks. The locks are not reentrant: the store must not call
// back into the locked object.
#pragma once

#include <memory>

#include "base/sync/rw_lock.h"
#include "dataaccess/dataaccess.h"

namespace peldor::dataaccessmgr::grouplocks {

struct Locks {
  base::RwLock muxAcqSpecsEndPts;
  base::RwLock muxCntrSets;
  base::RwLock muxProvider;
  base::RwLock muxCntr;
};

class LockedCore : public dataaccess::CoreDataAccessInterface {
 public:
  using DbID = dbs::DbID;

  LockedCore(std::shared_ptr<dataaccess::CoreDataAccessInterface> inner,
             std::shared_ptr<Locks> locks);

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
  base::Error CloseCoreDB() override;
  base::Result<int64_t> DeleteAllEndpointSpecs() override;
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                            std::span<const DbID> dbids) override;
  std::string GetCoreDBRevision() override;
  pcommon::HealthStatus GetCoreDatastoreHealth() override;
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override;
  int64_t GetPortOfCoreDb() override;
  base::Result<DbID> InsertEndpointSpec(std::string_view userID,
                                        dbs::EndpointSpec& endpointSpec) override;
  base::Error UpdateEndpointSpec(std::string_view userID,
                                 const dbs::EndpointSpec& endpointSpec) override;

 protected:
  const std::shared_ptr<dataaccess::CoreDataAccessInterface> inner_;
  const std::shared_ptr<Locks> locks_;
};

class LockedState : public dataaccess::StateDataAccessInterface {
 public:
  using DbID = dbs::DbID;

  LockedState(std::shared_ptr<dataaccess::StateDataAccessInterface> inner,
              std::shared_ptr<Locks> locks);

  base::Error DeletePrvdrQsmry(DbID pid, std::string_view qid) override;
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID pid,
                                                                std::string_view qid) override;
  base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) override;
  base::Error CloseSttDB() override;
  base::Result<int64_t> DeleteAllCounters() override;
  base::Result<int64_t> DeleteAllProviders() override;
  base::Error DeleteCounter(DbID pid, DbID cntrId) override;
  base::Result<int64_t> DeleteProviders(std::span<const DbID> dbids) override;
  base::Result<std::vector<std::string>> GetAllMetrics() override;
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() override;
  base::Result<dbs::CidMid> GetCidMidById(DbID metaId) override;
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID pid) override;
  int64_t GetPortOfStateDb() override;
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId* rsrcId) override;
  base::Result<std::optional<dbs::Provider>> GetProviderById(DbID pid) override;
  base::Result<std::vector<dbs::Provider>> GetProviders() override;
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID ridsId) override;
  std::string GetStateDBRevision() override;
  pcommon::HealthStatus GetStateDatastoreHealth() override;
  base::Error InsertProvider(dbs::Provider& provider) override;
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric,
      const std::vector<std::string>& types) override;
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus) override;
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                         std::string_view cid,
                                                         int64_t sinceSec) override;
  base::Error UpdateEditionStatus(DbID pid, DbID metaId,
                                  const statsprovider::CounterEditionStatus& edSatus) override;
  base::Error UpdateProviderMetadata(DbID pid, std::string_view metadata) override;
  base::Error UpdateProviderTrackingSn(DbID pid, int64_t sn) override;
  base::Result<DbID> UpsertStatsCounter(DbID pid, const statsprovider::StatsCounter& statsCounter,
                                        const dataaccess::UpsertStatsCounterTest& test) override;
  std::optional<dbs::UpsertedCounters> UpsertStatsCountersAtOnce(
      DbID pid, std::span<const statsprovider::StatsCounter> counters) override;

 protected:
  const std::shared_ptr<dataaccess::StateDataAccessInterface> inner_;
  const std::shared_ptr<Locks> locks_;
};

}  // namespace peldor::dataaccessmgr::grouplocks
