// A data-access object that forwards every group operation unchanged to the side that serves
// its group: the same arguments in, the same results out, no lock, no log, no check. The close
// operations and the whole-object ones are left to the owner.
#pragma once

#include <memory>
#include <utility>

#include "dataaccess/dataaccess.h"

namespace peldor::dataaccessmgr {

// Nothing is kept between calls, so locking depends wholly on the objects passed in: with a
// LockedCore as the core side, the calls that need a lock run under that object's locks, while a
// plain store gets no lock from this layer.
class forwardingDataAccess : public dataaccess::DataAccessInterface {
 public:
  using DbID = dbs::DbID;

  // None of the three may be null, because the methods below call through them without a check.
  // The pointers are taken by value and moved, so this object shares ownership and each side lives
  // at least as long as it does.
  forwardingDataAccess(std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
                       std::shared_ptr<dataaccess::StateDataAccessInterface> state,
                       std::shared_ptr<dataaccess::TsDataAccessInterface> ts)
      : coreData_(std::move(core)), stateData_(std::move(state)), tsData_(std::move(ts)) {}

  // AcqSpecDataInterface
  base::Result<int64_t> DeleteAcqSpecById(DbID id) override {
    return coreData_->DeleteAcqSpecById(id);
  }
  base::Result<int64_t> DeleteAllAcqSpecs() override { return coreData_->DeleteAllAcqSpecs(); }
  base::Result<dbs::AcqSpec> GetAcqSpecById(DbID id) override {
    return coreData_->GetAcqSpecById(id);
  }
  // Neither number is checked or adjusted here, so what a zero or negative limit means, and
  // whether offsetID itself is part of the page, is up to the core side.
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int limit, DbID offsetID) override {
    return coreData_->GetAcqSpecPaginated(limit, offsetID);
  }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() override {
    return coreData_->GetAcqSpecs();
  }
  // The spec is passed by non-const reference all the way, so anything the core side writes into
  // it is seen by the caller. UpdateAcqSpec passes it as const instead.
  base::Result<DbID> InsertAcqSpec(dbs::AcqSpec& acqSpec) override {
    return coreData_->InsertAcqSpec(acqSpec);
  }
  base::Error UpdateAcqSpec(const dbs::AcqSpec& acqSpec) override {
    return coreData_->UpdateAcqSpec(acqSpec);
  }
  // CntrSetDataInterface
  base::Result<int64_t> DeleteAllCounterSets() override {
    return coreData_->DeleteAllCounterSets();
  }
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID id) override {
    return coreData_->GetCounterSetByID(id);
  }
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override {
    return coreData_->GetCounterSets();
  }
  base::Result<DbID> InsertCounterSet(dbs::CounterSet& cntrset) override {
    return coreData_->InsertCounterSet(cntrset);
  }
  // CoreDataAccessInterface
  base::Result<int64_t> DeleteAllEndpointSpecs() override {
    return coreData_->DeleteAllEndpointSpecs();
  }
  // The user ID and the ID list are views passed on without a copy, so the caller's text and array
  // must stay valid until the call returns.
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                            std::span<const DbID> dbids) override {
    return coreData_->DeleteEndpointSpecs(userID, dbids);
  }
  std::string GetCoreDBRevision() override { return coreData_->GetCoreDBRevision(); }
  // The core side's health alone; the combined GetHealth is not forwarded, since no single side
  // can answer it.
  pcommon::HealthStatus GetCoreDatastoreHealth() override {
    return coreData_->GetCoreDatastoreHealth();
  }
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    return coreData_->GetEndpointSpecs();
  }
  int64_t GetPortOfCoreDb() override { return coreData_->GetPortOfCoreDb(); }
  base::Result<DbID> InsertEndpointSpec(std::string_view userID,
                                        dbs::EndpointSpec& endpointSpec) override {
    return coreData_->InsertEndpointSpec(userID, endpointSpec);
  }
  base::Error UpdateEndpointSpec(std::string_view userID,
                                 const dbs::EndpointSpec& endpointSpec) override {
    return coreData_->UpdateEndpointSpec(userID, endpointSpec);
  }
  // ProviderXQsmryDataInterface
  base::Error DeletePrvdrQsmry(DbID pid, std::string_view qid) override {
    return stateData_->DeletePrvdrQsmry(pid, qid);
  }
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID pid,
                                                                std::string_view qid) override {
    return stateData_->SelectPrvdrQsmry(pid, qid);
  }
  // The pointer goes through as it is, null included, and no ownership is taken here.
  base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) override {
    return stateData_->UpsertPrvdrQsmry(pqs);
  }
  // StateDataAccessInterface
  base::Result<int64_t> DeleteAllCounters() override { return stateData_->DeleteAllCounters(); }
  base::Result<int64_t> DeleteAllProviders() override { return stateData_->DeleteAllProviders(); }
  // Both IDs have the same type, so swapping them would compile and address the wrong rows; the
  // provider comes first, then the counter.
  base::Error DeleteCounter(DbID pid, DbID cntrId) override {
    return stateData_->DeleteCounter(pid, cntrId);
  }
  base::Result<int64_t> DeleteProviders(std::span<const DbID> dbids) override {
    return stateData_->DeleteProviders(dbids);
  }
  base::Result<std::vector<std::string>> GetAllMetrics() override {
    return stateData_->GetAllMetrics();
  }
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() override {
    return stateData_->GetAllRsrcTypes();
  }
  base::Result<dbs::CidMid> GetCidMidById(DbID metaId) override {
    return stateData_->GetCidMidById(metaId);
  }
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID pid) override {
    return stateData_->GetExpandedCounterMetadataSummarys(pid);
  }
  int64_t GetPortOfStateDb() override { return stateData_->GetPortOfStateDb(); }
  // A null rsrcId is not caught here but reaches the state side. The answer keeps its three forms:
  // an error, an empty optional or a provider.
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId* rsrcId) override {
    return stateData_->GetProvider(rsrcId);
  }
  base::Result<std::optional<dbs::Provider>> GetProviderById(DbID pid) override {
    return stateData_->GetProviderById(pid);
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override {
    return stateData_->GetProviders();
  }
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID ridsId) override {
    return stateData_->GetRidsById(ridsId);
  }
  std::string GetStateDBRevision() override { return stateData_->GetStateDBRevision(); }
  pcommon::HealthStatus GetStateDatastoreHealth() override {
    return stateData_->GetStateDatastoreHealth();
  }
  // Unlike InsertAcqSpec, this returns no ID; apart from the error, the state side can only answer
  // through the non-const provider.
  base::Error InsertProvider(dbs::Provider& provider) override {
    return stateData_->InsertProvider(provider);
  }
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric,
      const std::vector<std::string>& types) override {
    return stateData_->SelectCidMids(cid, metric, types);
  }
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus) override {
    return stateData_->SelectCounterMetadata(isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus);
  }
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                         std::string_view cid,
                                                         int64_t sinceSec) override {
    return stateData_->SelectCounters(isResultPxC, pid, cid, sinceSec);
  }
  // The second ID is a metadata ID, not the counter ID that DeleteCounter takes, though both are
  // DbID.
  base::Error UpdateEditionStatus(DbID pid, DbID metaId,
                                  const statsprovider::CounterEditionStatus& edSatus) override {
    return stateData_->UpdateEditionStatus(pid, metaId, edSatus);
  }
  base::Error UpdateProviderMetadata(DbID pid, std::string_view metadata) override {
    return stateData_->UpdateProviderMetadata(pid, metadata);
  }
  base::Error UpdateProviderTrackingSn(DbID pid, int64_t sn) override {
    return stateData_->UpdateProviderTrackingSn(pid, sn);
  }
  // The test goes down with the counter in one call, so a LockedState can hold its counter and
  // provider locks over the whole upsert.
  base::Result<DbID> UpsertStatsCounter(DbID pid, const statsprovider::StatsCounter& statsCounter,
                                        const dataaccess::UpsertStatsCounterTest& test) override {
    return stateData_->UpsertStatsCounter(pid, statsCounter, test);
  }
  // Asks the state side for the whole list instead of looping over UpsertStatsCounter here, so the
  // choice between storing it at once and counter by counter is made there.
  dbs::UpsertedCounters UpsertStatsCounters(
      DbID pid, std::span<const statsprovider::StatsCounter> counters) override {
    return stateData_->UpsertStatsCounters(pid, counters);
  }
  // An empty optional is returned as it came; nothing here falls back to storing the counters one
  // by one.
  std::optional<dbs::UpsertedCounters> UpsertStatsCountersAtOnce(
      DbID pid, std::span<const statsprovider::StatsCounter> counters) override {
    return stateData_->UpsertStatsCountersAtOnce(pid, counters);
  }
  // TsDataAccessInterface
  dbs::TsdbConfig Config() override { return tsData_->Config(); }
  // Goes to the same side as GetTimeToDropPartitionSecs, so a token taken from there comes back to
  // the object that issued it. There is no result, so the caller is not told whether anything was
  // dropped.
  void DropPartitionsIfExpired(dataaccess::PartitionToken ptr) override {
    tsData_->DropPartitionsIfExpired(ptr);
  }
  base::Error FlushBuffers() override { return tsData_->FlushBuffers(); }
  // Points are not part of the result: the visitor is handed down to receive them, and only the
  // error comes back through here.
  base::Error GetData(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                      const std::vector<DbID>& cntredIds, int64_t tsStart, int64_t tsEndExclusive,
                      const dataaccess::DataPointVisitor& processDataPoint) override {
    return tsData_->GetData(orderBy, rsrcaddrIds, cntredIds, tsStart, tsEndExclusive,
                            processDataPoint);
  }
  // The offset comes before the limit here, while SelectRsrcAddrsPage takes the limit first. Both
  // are integers, so a mix-up would compile: skipping 200 entries and reading 50 is written 200,
  // 50 here and 50, 200 there.
  base::Error GetDataPage(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                          const std::vector<DbID>& cntredIds, int64_t tsStart,
                          int64_t tsEndExclusive, int64_t offset, int limit,
                          const dataaccess::DataPointVisitor& processDataPoint) override {
    return tsData_->GetDataPage(orderBy, rsrcaddrIds, cntredIds, tsStart, tsEndExclusive, offset,
                                limit, processDataPoint);
  }
  int64_t GetPortOfTsDb() override { return tsData_->GetPortOfTsDb(); }
  base::Result<std::vector<dbs::DbsRsrcId>> GetRsrcAddr(DbID raId) override {
    return tsData_->GetRsrcAddr(raId);
  }
  dataaccess::TimeToDropPartition GetTimeToDropPartitionSecs() override {
    return tsData_->GetTimeToDropPartitionSecs();
  }
  std::string GetTsDBRevision() override { return tsData_->GetTsDBRevision(); }
  // Returns nothing, so a failed write is not reported to the caller through this call.
  void IngestSpData(base::Time timestamp, const std::vector<statsprovider::Snapshot>& snapshots,
                    bool buffered) override {
    tsData_->IngestSpData(timestamp, snapshots, buffered);
  }
  base::Error InsertDataPoint(const dbs::DataPoint& dp) override {
    return tsData_->InsertDataPoint(dp);
  }
  int64_t RetentionTimeSec() override { return tsData_->RetentionTimeSec(); }
  base::Result<std::vector<int64_t>> SelectRsrcAddrs(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds) override {
    return tsData_->SelectRsrcAddrs(types, rsrcIds);
  }
  base::Result<std::vector<int64_t>> SelectRsrcAddrsPage(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds, int limit,
      int64_t offset) override {
    return tsData_->SelectRsrcAddrsPage(types, rsrcIds, limit, offset);
  }
  // No range check is made here, so a zero or negative retention reaches the time-series side as
  // it is.
  bool SetRetentionTime(int64_t retentionSecs) override {
    return tsData_->SetRetentionTime(retentionSecs);
  }

 protected:
  // Derived classes can reach the sides directly, for instance to close them, as closing is not
  // forwarded. The pointers are const and stay the same after construction, so concurrent calls
  // can read them without a lock.
  const std::shared_ptr<dataaccess::CoreDataAccessInterface> coreData_;
  const std::shared_ptr<dataaccess::StateDataAccessInterface> stateData_;
  const std::shared_ptr<dataaccess::TsDataAccessInterface> tsData_;
};

}  // namespace peldor::dataaccessmgr
