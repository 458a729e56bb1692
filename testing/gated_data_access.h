// For tests: decorators that stand before a real store (a PostgreSQL store, the cache) and ask a
// CallGate before each of its operations, so a test can fail or hold chosen calls and let the
// others through unchanged. Close, health, port and revision operations pass the gate too, under
// their own names.
#pragma once

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dataaccess/dataaccess.h"
#include "testing/call_gate.h"

namespace peldor::dataaccesstest {

using dbs::DbID;

// Holds the gate and the one routine through which both decorators send their operations, so
// letting through and refusing work alike in each. The decorators inherit it privately, which
// keeps the gate and through() out of their public face: a caller holding one sees the data access
// interface alone. The protected constructor lets it serve as a base only.
class gatedBase {
 protected:
  // The gate must not be null: through() uses it unchecked on each operation.
  explicit gatedBase(std::shared_ptr<CallGate> gate) : gate_(std::move(gate)) {}

  // Calls `call` unless the gate fails it; a failed call answers zero results and the error.
  template <class F>
  auto through(std::string_view op, F&& call) -> decltype(call()) {
    using R = decltype(call());
    // The gate is asked on the caller's own thread and before the inner store, so while Pass holds
    // a call the store has seen nothing of it.
    base::Error err = gate_->Pass(op);
    if (!err) return call();
    if constexpr (std::is_same_v<R, base::Error>) {
      // The branches are chosen at compile time because each return must fit R. Operations such as
      // UpdateAcqSpec hand back the gate's error itself.
      return err;
    } else if constexpr (requires { R{{}, err}; }) {
      // Chosen when R can be built from an empty value and an error: a refused DeleteAllAcqSpecs
      // answers a count of 0 with the error, a refused GetAcqSpecs an empty list with it.
      return R{{}, err};
    } else {
      // R has no room for the error, so it is dropped: a refused GetPortOfCoreDb answers 0, and
      // that value alone does not tell the caller that the gate stepped in.
      return R{};
    }
  }

  // Shared, so a test can keep its own pointer and go on steering the gate after the decorator has
  // been handed to the code under test.
  std::shared_ptr<CallGate> gate_;
};

// Stands before a core store. Each override passes its own name and a lambda that makes the same
// call on the inner store. The name is plain text which the compiler does not compare with the
// method, so renaming a method means changing its string too, or the gate is asked under the old
// name. The lambdas capture by reference, which holds because through() runs them before it
// returns.
class GatedCore final : public dataaccess::CoreDataAccessInterface, gatedBase {
 public:
  GatedCore(std::shared_ptr<dataaccess::CoreDataAccessInterface> inner,
            std::shared_ptr<CallGate> gate)
      : gatedBase(std::move(gate)), in_(std::move(inner)) {}

  base::Result<int64_t> DeleteAcqSpecById(DbID id) override {
    return through("DeleteAcqSpecById", [&] { return in_->DeleteAcqSpecById(id); });
  }
  base::Result<int64_t> DeleteAllAcqSpecs() override {
    return through("DeleteAllAcqSpecs", [&] { return in_->DeleteAllAcqSpecs(); });
  }
  base::Result<dbs::AcqSpec> GetAcqSpecById(DbID id) override {
    return through("GetAcqSpecById", [&] { return in_->GetAcqSpecById(id); });
  }
  // Each page asks the gate anew, so pages of one listing can be let through or refused
  // separately.
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int limit, DbID offsetID) override {
    return through("GetAcqSpecPaginated",
                   [&] { return in_->GetAcqSpecPaginated(limit, offsetID); });
  }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() override {
    return through("GetAcqSpecs", [&] { return in_->GetAcqSpecs(); });
  }
  // The caller's object goes to the store by reference, so whatever the store writes into it
  // reaches the caller; on a refused call it stays as it was.
  base::Result<DbID> InsertAcqSpec(dbs::AcqSpec& acqSpec) override {
    return through("InsertAcqSpec", [&] { return in_->InsertAcqSpec(acqSpec); });
  }
  base::Error UpdateAcqSpec(const dbs::AcqSpec& acqSpec) override {
    return through("UpdateAcqSpec", [&] { return in_->UpdateAcqSpec(acqSpec); });
  }
  base::Result<int64_t> DeleteAllCounterSets() override {
    return through("DeleteAllCounterSets", [&] { return in_->DeleteAllCounterSets(); });
  }
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID id) override {
    return through("GetCounterSetByID", [&] { return in_->GetCounterSetByID(id); });
  }
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override {
    return through("GetCounterSets", [&] { return in_->GetCounterSets(); });
  }
  base::Result<DbID> InsertCounterSet(dbs::CounterSet& cntrset) override {
    return through("InsertCounterSet", [&] { return in_->InsertCounterSet(cntrset); });
  }
  // A refused close is not forwarded: the inner store is left as it was, still to be closed by
  // another call or by its owner.
  base::Error CloseCoreDB() override {
    return through("CloseCoreDB", [&] { return in_->CloseCoreDB(); });
  }
  base::Result<int64_t> DeleteAllEndpointSpecs() override {
    return through("DeleteAllEndpointSpecs", [&] { return in_->DeleteAllEndpointSpecs(); });
  }
  // Neither the ids nor the user id are copied here, so the memory behind both views must stay
  // valid for as long as the gate holds the call.
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                            std::span<const DbID> dbids) override {
    return through("DeleteEndpointSpecs", [&] { return in_->DeleteEndpointSpecs(userID, dbids); });
  }
  std::string GetCoreDBRevision() override {
    return through("GetCoreDBRevision", [&] { return in_->GetCoreDBRevision(); });
  }
  pcommon::HealthStatus GetCoreDatastoreHealth() override {
    return through("GetCoreDatastoreHealth", [&] { return in_->GetCoreDatastoreHealth(); });
  }
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    return through("GetEndpointSpecs", [&] { return in_->GetEndpointSpecs(); });
  }
  int64_t GetPortOfCoreDb() override {
    return through("GetPortOfCoreDb", [&] { return in_->GetPortOfCoreDb(); });
  }
  base::Result<DbID> InsertEndpointSpec(std::string_view userID,
                                        dbs::EndpointSpec& endpointSpec) override {
    return through("InsertEndpointSpec",
                   [&] { return in_->InsertEndpointSpec(userID, endpointSpec); });
  }
  base::Error UpdateEndpointSpec(std::string_view userID,
                                 const dbs::EndpointSpec& endpointSpec) override {
    return through("UpdateEndpointSpec",
                   [&] { return in_->UpdateEndpointSpec(userID, endpointSpec); });
  }

 private:
  // Shared ownership keeps the store alive as long as the decorator. A call made on the store
  // through another pointer does not ask the gate.
  std::shared_ptr<dataaccess::CoreDataAccessInterface> in_;
};

// Stands before a state store in the same way as GatedCore. No operation name occurs in both
// classes, so one gate can serve the two decorators and still tell their calls apart; a new
// operation should keep that so.
class GatedState final : public dataaccess::StateDataAccessInterface, gatedBase {
 public:
  GatedState(std::shared_ptr<dataaccess::StateDataAccessInterface> inner,
             std::shared_ptr<CallGate> gate)
      : gatedBase(std::move(gate)), in_(std::move(inner)) {}

  base::Error DeletePrvdrQsmry(DbID pid, std::string_view qid) override {
    return through("DeletePrvdrQsmry", [&] { return in_->DeletePrvdrQsmry(pid, qid); });
  }
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID pid,
                                                                std::string_view qid) override {
    return through("SelectPrvdrQsmry", [&] { return in_->SelectPrvdrQsmry(pid, qid); });
  }
  base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) override {
    return through("UpsertPrvdrQsmry", [&] { return in_->UpsertPrvdrQsmry(pqs); });
  }
  base::Error CloseSttDB() override {
    return through("CloseSttDB", [&] { return in_->CloseSttDB(); });
  }
  base::Result<int64_t> DeleteAllCounters() override {
    return through("DeleteAllCounters", [&] { return in_->DeleteAllCounters(); });
  }
  base::Result<int64_t> DeleteAllProviders() override {
    return through("DeleteAllProviders", [&] { return in_->DeleteAllProviders(); });
  }
  base::Error DeleteCounter(DbID pid, DbID cntrId) override {
    return through("DeleteCounter", [&] { return in_->DeleteCounter(pid, cntrId); });
  }
  base::Result<int64_t> DeleteProviders(std::span<const DbID> dbids) override {
    return through("DeleteProviders", [&] { return in_->DeleteProviders(dbids); });
  }
  base::Result<std::vector<std::string>> GetAllMetrics() override {
    return through("GetAllMetrics", [&] { return in_->GetAllMetrics(); });
  }
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() override {
    return through("GetAllRsrcTypes", [&] { return in_->GetAllRsrcTypes(); });
  }
  base::Result<dbs::CidMid> GetCidMidById(DbID metaId) override {
    return through("GetCidMidById", [&] { return in_->GetCidMidById(metaId); });
  }
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID pid) override {
    return through("GetExpandedCounterMetadataSummarys",
                   [&] { return in_->GetExpandedCounterMetadataSummarys(pid); });
  }
  int64_t GetPortOfStateDb() override {
    return through("GetPortOfStateDb", [&] { return in_->GetPortOfStateDb(); });
  }
  // A refused lookup answers an empty optional, which alone could pass for a provider that was not
  // found; the error beside it tells the two apart.
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId* rsrcId) override {
    return through("GetProvider", [&] { return in_->GetProvider(rsrcId); });
  }
  base::Result<std::optional<dbs::Provider>> GetProviderById(DbID pid) override {
    return through("GetProviderById", [&] { return in_->GetProviderById(pid); });
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override {
    return through("GetProviders", [&] { return in_->GetProviders(); });
  }
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID ridsId) override {
    return through("GetRidsById", [&] { return in_->GetRidsById(ridsId); });
  }
  std::string GetStateDBRevision() override {
    return through("GetStateDBRevision", [&] { return in_->GetStateDBRevision(); });
  }
  pcommon::HealthStatus GetStateDatastoreHealth() override {
    return through("GetStateDatastoreHealth", [&] { return in_->GetStateDatastoreHealth(); });
  }
  base::Error InsertProvider(dbs::Provider& provider) override {
    return through("InsertProvider", [&] { return in_->InsertProvider(provider); });
  }
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric,
      const std::vector<std::string>& types) override {
    return through("SelectCidMids", [&] { return in_->SelectCidMids(cid, metric, types); });
  }
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus) override {
    return through("SelectCounterMetadata", [&] {
      return in_->SelectCounterMetadata(isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus);
    });
  }
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                         std::string_view cid,
                                                         int64_t sinceSec) override {
    return through("SelectCounters",
                   [&] { return in_->SelectCounters(isResultPxC, pid, cid, sinceSec); });
  }
  base::Error UpdateEditionStatus(DbID pid, DbID metaId,
                                  const statsprovider::CounterEditionStatus& edSatus) override {
    return through("UpdateEditionStatus",
                   [&] { return in_->UpdateEditionStatus(pid, metaId, edSatus); });
  }
  base::Error UpdateProviderMetadata(DbID pid, std::string_view metadata) override {
    return through("UpdateProviderMetadata",
                   [&] { return in_->UpdateProviderMetadata(pid, metadata); });
  }
  base::Error UpdateProviderTrackingSn(DbID pid, int64_t sn) override {
    return through("UpdateProviderTrackingSn",
                   [&] { return in_->UpdateProviderTrackingSn(pid, sn); });
  }
  base::Result<DbID> UpsertStatsCounter(DbID pid, const statsprovider::StatsCounter& statsCounter,
                                        const dataaccess::UpsertStatsCounterTest& test) override {
    return through("UpsertStatsCounter",
                   [&] { return in_->UpsertStatsCounter(pid, statsCounter, test); });
  }
  // The whole batch asks the gate once: either all its counters go to the inner store or none
  // does. The return type carries no error, so a refused call answers std::nullopt and the gate's
  // error is lost to the caller.
  std::optional<dbs::UpsertedCounters> UpsertStatsCountersAtOnce(
      DbID pid, std::span<const statsprovider::StatsCounter> counters) override {
    return through("UpsertStatsCountersAtOnce",
                   [&] { return in_->UpsertStatsCountersAtOnce(pid, counters); });
  }

 private:
  std::shared_ptr<dataaccess::StateDataAccessInterface> in_;
};

}  // namespace peldor::dataaccesstest
