// For tests: a data-access object whose every operation fails ("not scripted in this test") or
// answers zero values and an unhealthy store. A test fake derives from it and overrides only the
// operations its test scripts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/dataaccess.h"

namespace peldor::dataaccesstest {

using dbs::DbID;

// Keeps no state and calls none of its own operations from another, so each override changes
// exactly one answer. Where the return type has room for an error, the result pairs an empty or
// zero value with the error from notScripted(). Where it has none, a plain default value is the
// whole answer, and the caller gets no sign that the operation was left unscripted. An operation
// added to the interface should follow the same split.
class FailingDataAccess : public dataaccess::DataAccessInterface {
 public:
  // Core.
  base::Result<int64_t> DeleteAcqSpecById(DbID) override { return {0, notScripted()}; }
  base::Result<int64_t> DeleteAllAcqSpecs() override { return {0, notScripted()}; }
  base::Result<dbs::AcqSpec> GetAcqSpecById(DbID) override { return {{}, notScripted()}; }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int, DbID) override {
    return {{}, notScripted()};
  }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() override { return {{}, notScripted()}; }
  // The spec passed in is left untouched, so a test that expects an id in it must override this
  // and set one.
  base::Result<DbID> InsertAcqSpec(dbs::AcqSpec&) override { return {0, notScripted()}; }
  base::Error UpdateAcqSpec(const dbs::AcqSpec&) override { return notScripted(); }
  base::Result<int64_t> DeleteAllCounterSets() override { return {0, notScripted()}; }
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID) override { return {{}, notScripted()}; }
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override {
    return {{}, notScripted()};
  }
  base::Result<DbID> InsertCounterSet(dbs::CounterSet&) override { return {0, notScripted()}; }
  // Closing fails as well, so a test that runs a shutdown path and checks its error has to script
  // this.
  base::Error CloseCoreDB() override { return notScripted(); }
  base::Result<int64_t> DeleteAllEndpointSpecs() override { return {0, notScripted()}; }
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view, std::span<const DbID>) override {
    return {0, notScripted()};
  }
  // A bare string cannot carry an error, so an unscripted revision shows up as an empty one.
  std::string GetCoreDBRevision() override { return {}; }
  pcommon::HealthStatus GetCoreDatastoreHealth() override {
    return pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY);
  }
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    return {{}, notScripted()};
  }
  // Port 0 stands in for the error that a plain integer cannot carry.
  int64_t GetPortOfCoreDb() override { return 0; }
  base::Result<DbID> InsertEndpointSpec(std::string_view, dbs::EndpointSpec&) override {
    return {0, notScripted()};
  }
  base::Error UpdateEndpointSpec(std::string_view, const dbs::EndpointSpec&) override {
    return notScripted();
  }

  // State.
  base::Error DeletePrvdrQsmry(DbID, std::string_view) override { return notScripted(); }
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID, std::string_view) override {
    return {{}, notScripted()};
  }
  // The pointer is never dereferenced here, so the summary behind it keeps its contents.
  base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry*) override { return {0, notScripted()}; }
  base::Error CloseSttDB() override { return notScripted(); }
  base::Result<int64_t> DeleteAllCounters() override { return {0, notScripted()}; }
  base::Result<int64_t> DeleteAllProviders() override { return {0, notScripted()}; }
  base::Error DeleteCounter(DbID, DbID) override { return notScripted(); }
  base::Result<int64_t> DeleteProviders(std::span<const DbID>) override {
    return {0, notScripted()};
  }
  base::Result<std::vector<std::string>> GetAllMetrics() override { return {{}, notScripted()}; }
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() override {
    return {{}, notScripted()};
  }
  base::Result<dbs::CidMid> GetCidMidById(DbID) override { return {{}, notScripted()}; }
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID) override {
    return {{}, notScripted()};
  }
  int64_t GetPortOfStateDb() override { return 0; }
  // The empty optional comes with an error. A fake that wants to say "no such provider" must
  // override this and return an empty optional without one.
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId*) override {
    return {{}, notScripted()};
  }
  base::Result<std::optional<dbs::Provider>> GetProviderById(DbID) override {
    return {{}, notScripted()};
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override { return {{}, notScripted()}; }
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID) override {
    return {{}, notScripted()};
  }
  std::string GetStateDBRevision() override { return {}; }
  pcommon::HealthStatus GetStateDatastoreHealth() override {
    return pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY);
  }
  // The one operation here that writes to its argument: the id is reset to 0, so a value the
  // caller had there before does not survive the failed insert and pass for a new id.
  base::Error InsertProvider(dbs::Provider& provider) override {
    provider.Id = 0;
    return notScripted();
  }
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view, std::string_view, const std::vector<std::string>&) override {
    return {{}, notScripted()};
  }
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool, DbID, DbID, int64_t, std::string_view,
      const statsprovider::CounterEditionStatus&) override {
    return {{}, notScripted()};
  }
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool, DbID, std::string_view,
                                                         int64_t) override {
    return {{}, notScripted()};
  }
  base::Error UpdateEditionStatus(DbID, DbID, const statsprovider::CounterEditionStatus&) override {
    return notScripted();
  }
  base::Error UpdateProviderMetadata(DbID, std::string_view) override { return notScripted(); }
  base::Error UpdateProviderTrackingSn(DbID, int64_t) override { return notScripted(); }
  base::Result<DbID> UpsertStatsCounter(DbID, const statsprovider::StatsCounter&,
                                        const dataaccess::UpsertStatsCounterTest&) override {
    return {0, notScripted()};
  }

  // Time series.
  base::Error CloseTsDB(const std::function<void()>&) override { return notScripted(); }
  // A value-initialized configuration, with no error beside it; code that computes with its fields
  // needs an override.
  dbs::TsdbConfig Config() override { return {}; }
  // Does nothing and has no way to report it; a test that cares about dropped partitions must
  // record the call itself.
  void DropPartitionsIfExpired(dataaccess::PartitionToken) override {}
  base::Error FlushBuffers() override { return notScripted(); }
  // Fails before any data point is delivered: the visitor is not called, so whatever it collects
  // stays empty.
  base::Error GetData(bool, const std::vector<int64_t>&, const std::vector<DbID>&, int64_t, int64_t,
                      const dataaccess::DataPointVisitor&) override {
    return notScripted();
  }
  // Scripted separately from GetData: overriding one leaves the other failing, also for code that
  // reads the same points page by page.
  base::Error GetDataPage(bool, const std::vector<int64_t>&, const std::vector<DbID>&, int64_t,
                          int64_t, int64_t, int, const dataaccess::DataPointVisitor&) override {
    return notScripted();
  }
  int64_t GetPortOfTsDb() override { return 0; }
  base::Result<std::vector<dbs::DbsRsrcId>> GetRsrcAddr(DbID) override {
    return {{}, notScripted()};
  }
  dataaccess::TimeToDropPartition GetTimeToDropPartitionSecs() override { return {}; }
  std::string GetTsDBRevision() override { return {}; }
  // Snapshots are discarded without an error. A test of the ingest path that forgets to override
  // this sees missing data and no "not scripted" message.
  void IngestSpData(base::Time, const std::vector<statsprovider::Snapshot>&, bool) override {}
  base::Error InsertDataPoint(const dbs::DataPoint&) override { return notScripted(); }
  // Zero seconds, and SetRetentionTime does not change it, since nothing is stored between calls.
  int64_t RetentionTimeSec() override { return 0; }
  base::Result<std::vector<int64_t>> SelectRsrcAddrs(const std::vector<std::string>&,
                                                     const std::vector<pcommon::RsrcId>&) override {
    return {{}, notScripted()};
  }
  base::Result<std::vector<int64_t>> SelectRsrcAddrsPage(const std::vector<std::string>&,
                                                         const std::vector<pcommon::RsrcId>&, int,
                                                         int64_t) override {
    return {{}, notScripted()};
  }
  // Reports false for every value, the nearest this return type comes to a failure.
  bool SetRetentionTime(int64_t) override { return false; }

  // Whole.
  base::Error CloseDBs() override { return notScripted(); }
  // A fixed answer, not derived from the core and state health above. A fake that reports a
  // healthy store must override each health call that its test reads.
  pcommon::HealthStatus GetHealth() override {
    return pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY);
  }

 protected:
  // Protected, so that a derived fake can return the same error from its own overrides, for
  // instance for arguments its script does not cover. The fixed text lets a failing test tell an
  // unscripted call from a failure it staged.
  static base::Error notScripted() { return base::Error::New("not scripted in this test"); }
};

}  // namespace peldor::dataaccesstest
