/*
 * Answers the whole data-access interface without keeping any data, for use where cache mode has
 * no real store. One class covers the core, state and time-series sides, so one object can be
 * handed out as any of them; cache mode uses it for the time-series side and, when the cache has
 * no state database, for the state side too. The methods share one error object and one health
 * value fixed at construction, so calls need no lock and no particular order.
 */
#include "dataaccessmgr/cachemode/unsupported.h"

#include <utility>

namespace peldor::dataaccessmgr::cachemode {
namespace {

using dbs::DbID;

// Result pairs put a zero or empty value beside the error, so a caller has to test the error
// first: an empty list here does not mean an empty table.
class unsupportedStores final : public dataaccess::DataAccessInterface {
 public:
  explicit unsupportedStores(pcommon::HealthStatus health) : health_(std::move(health)) {}

  // Core.
  base::Result<int64_t> DeleteAcqSpecById(DbID) override { return {0, errUnsupported()}; }
  base::Result<int64_t> DeleteAllAcqSpecs() override { return {0, errUnsupported()}; }
  base::Result<dbs::AcqSpec> GetAcqSpecById(DbID) override { return {{}, errUnsupported()}; }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int, DbID) override {
    return {{}, errUnsupported()};
  }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() override { return {{}, errUnsupported()}; }
  base::Result<DbID> InsertAcqSpec(dbs::AcqSpec&) override { return {0, errUnsupported()}; }
  base::Error UpdateAcqSpec(const dbs::AcqSpec&) override { return errUnsupported(); }
  base::Result<int64_t> DeleteAllCounterSets() override { return {0, errUnsupported()}; }
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID) override { return {{}, errUnsupported()}; }
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override {
    return {{}, errUnsupported()};
  }
  base::Result<DbID> InsertCounterSet(dbs::CounterSet&) override { return {0, errUnsupported()}; }
  // Success, because there is nothing to close; an error here would make the manager's CloseDBs
  // report a failed shutdown.
  base::Error CloseCoreDB() override { return {}; }
  base::Result<int64_t> DeleteAllEndpointSpecs() override { return {0, errUnsupported()}; }
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view, std::span<const DbID>) override {
    return {0, errUnsupported()};
  }
  std::string GetCoreDBRevision() override { return {}; }
  pcommon::HealthStatus GetCoreDatastoreHealth() override { return health_; }
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    return {{}, errUnsupported()};
  }
  int64_t GetPortOfCoreDb() override { return 0; }
  base::Result<DbID> InsertEndpointSpec(std::string_view, dbs::EndpointSpec&) override {
    return {0, errUnsupported()};
  }
  base::Error UpdateEndpointSpec(std::string_view, const dbs::EndpointSpec&) override {
    return errUnsupported();
  }

  // State.
  base::Error DeletePrvdrQsmry(DbID, std::string_view) override { return errUnsupported(); }
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID, std::string_view) override {
    return {{}, errUnsupported()};
  }
  base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry*) override { return {0, errUnsupported()}; }
  base::Error CloseSttDB() override { return {}; }
  base::Result<int64_t> DeleteAllCounters() override { return {0, errUnsupported()}; }
  base::Result<int64_t> DeleteAllProviders() override { return {0, errUnsupported()}; }
  base::Error DeleteCounter(DbID, DbID) override { return errUnsupported(); }
  base::Result<int64_t> DeleteProviders(std::span<const DbID>) override {
    return {0, errUnsupported()};
  }
  base::Result<std::vector<std::string>> GetAllMetrics() override { return {{}, errUnsupported()}; }
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() override {
    return {{}, errUnsupported()};
  }
  base::Result<dbs::CidMid> GetCidMidById(DbID) override { return {{}, errUnsupported()}; }
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID) override {
    return {{}, errUnsupported()};
  }
  int64_t GetPortOfStateDb() override { return 0; }
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId*) override {
    return {{}, errUnsupported()};
  }
  base::Result<std::optional<dbs::Provider>> GetProviderById(DbID) override {
    return {{}, errUnsupported()};
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override {
    return {{}, errUnsupported()};
  }
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID) override {
    return {{}, errUnsupported()};
  }
  std::string GetStateDBRevision() override { return {}; }
  // The manager combines this with the core health, so an unhealthy value here makes the combined
  // health unhealthy even while the cache's core side is healthy.
  pcommon::HealthStatus GetStateDatastoreHealth() override { return health_; }
  base::Error InsertProvider(dbs::Provider& provider) override {
    // Clears an id the caller may have left in the record, so that a failed insert cannot be taken
    // for a stored row: a provider passed in with Id 5 comes back with Id 0. The other insert
    // operations leave their argument as it is.
    provider.Id = 0;
    return errUnsupported();
  }
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view, std::string_view, const std::vector<std::string>&) override {
    return {{}, errUnsupported()};
  }
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool, DbID, DbID, int64_t, std::string_view,
      const statsprovider::CounterEditionStatus&) override {
    return {{}, errUnsupported()};
  }
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool, DbID, std::string_view,
                                                         int64_t) override {
    return {{}, errUnsupported()};
  }
  base::Error UpdateEditionStatus(DbID, DbID, const statsprovider::CounterEditionStatus&) override {
    return errUnsupported();
  }
  base::Error UpdateProviderMetadata(DbID, std::string_view) override { return errUnsupported(); }
  base::Error UpdateProviderTrackingSn(DbID, int64_t) override { return errUnsupported(); }
  base::Result<DbID> UpsertStatsCounter(DbID, const statsprovider::StatsCounter&,
                                        const dataaccess::UpsertStatsCounterTest&) override {
    return {0, errUnsupported()};
  }

  // Time series.
  base::Error CloseTsDB(const std::function<void()>&) override { return {}; }
  dbs::TsdbConfig Config() override { return zeroTsdbConfig(); }
  void DropPartitionsIfExpired(dataaccess::PartitionToken) override {}
  base::Error FlushBuffers() override { return {}; }
  // The visitor is not called, so a caller that gathers points through it is left with none and
  // has to look at the error.
  base::Error GetData(bool, const std::vector<int64_t>&, const std::vector<DbID>&, int64_t, int64_t,
                      const dataaccess::DataPointVisitor&) override {
    return errUnsupported();
  }
  base::Error GetDataPage(bool, const std::vector<int64_t>&, const std::vector<DbID>&, int64_t,
                          int64_t, int64_t, int, const dataaccess::DataPointVisitor&) override {
    return errUnsupported();
  }
  int64_t GetPortOfTsDb() override { return 1; }
  base::Result<std::vector<dbs::DbsRsrcId>> GetRsrcAddr(DbID) override {
    return {{}, errUnsupported()};
  }
  dataaccess::TimeToDropPartition GetTimeToDropPartitionSecs() override { return {}; }
  std::string GetTsDBRevision() override { return {}; }
  // With no result to carry an error, the snapshots vanish unnoticed by the caller, unlike
  // InsertDataPoint, which answers the error.
  void IngestSpData(base::Time, const std::vector<statsprovider::Snapshot>&, bool) override {}
  base::Error InsertDataPoint(const dbs::DataPoint&) override { return errUnsupported(); }
  int64_t RetentionTimeSec() override { return 0; }
  base::Result<std::vector<int64_t>> SelectRsrcAddrs(const std::vector<std::string>&,
                                                     const std::vector<pcommon::RsrcId>&) override {
    return {{}, errUnsupported()};
  }
  base::Result<std::vector<int64_t>> SelectRsrcAddrsPage(const std::vector<std::string>&,
                                                         const std::vector<pcommon::RsrcId>&, int,
                                                         int64_t) override {
    return {{}, errUnsupported()};
  }
  // False tells the caller that the new time was not taken; RetentionTimeSec goes on answering 0.
  bool SetRetentionTime(int64_t) override { return false; }

  // Whole.
  base::Error CloseDBs() override { return {}; }
  pcommon::HealthStatus GetHealth() override { return health_; }

 private:
  // One value answers for the core, the state and the combined health; it does not change after
  // construction.
  pcommon::HealthStatus health_;
};

}  // namespace

const base::Error& errUnsupported() {
  // Built on the first call, which the language makes thread-safe, and never deleted, so it can
  // still be used while other static objects are destroyed at exit. Methods that answer it copy it
  // into their own result.
  static const base::Error* const e = new base::Error(base::Error::New("Unsupported"));
  return *e;
}

// Each member is assigned so that the result does not rest on defaults the struct may declare. A
// member added to the struct later needs its own line here to be sure of zero.
dbs::TsdbConfig zeroTsdbConfig() {
  dbs::TsdbConfig c;
  c.coalesceTimeSec = 0;
  c.minDPsPerCopyIn = 0;
  c.SizeMaxBytes = 0;
  c.SizeWatermark = 0;
  c.numDPsPerEvalTsdbSize = 0;
  c.MaxItemsCacheRsrcAddr = 0;
  // Null, so code that measures the database size has to test it before the call.
  c.getDbSizeBytes = nullptr;
  return c;
}

// Each call makes a new object. Cache mode without a state database holds two, one for the state
// side and one for the time-series side, both given the unhealthy status.
std::shared_ptr<dataaccess::DataAccessInterface> NewUnsupportedStores(
    pcommon::HealthStatus health) {
  return std::make_shared<unsupportedStores>(std::move(health));
}

}  // namespace peldor::dataaccessmgr::cachemode
