/*
 * Builds a query plan in stages that run in a fixed order, each needing the result of the one
 * before. ComputePlan turns the provider into a database id, reads that id's counter catalogue and
 * looks up the specs that match both catalogue and resources; an error or an empty result ends the
 * call at that stage. createQueryProposals then groups the specs by interval, with resourceIdsOf
 * translating each spec's resources into the keys of a counter schema. Specs that yield nothing
 * are skipped one by one, so they never fail the plan.
 */
#include "qcurator/qcurator.h"

#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "qcurator/counter_instances.h"
#include "qcurator/logger.h"
#include "qcurator/telemetry.h"

namespace peldor::qcurator {
namespace {

using ResourceIds = std::map<std::string, std::string>;

// The value of a resource id that stands for every resource of its type.
const std::string kAllResources = "*";

class queryCurator final : public Interface {
 public:
  queryCurator(std::shared_ptr<dataaccess::StateDataAccessInterface> statedb,
               std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
               std::shared_ptr<prm::ResourceManager> rsrcMgr,
               std::shared_ptr<ppm::Interface> providerMgr, base::Clock& clock)
      : statedb_(std::move(statedb)),
        acqSpecMgr_(std::move(acqSpecMgr)),
        rsrcMgr_(std::move(rsrcMgr)),
        providerMgr_(std::move(providerMgr)),
        clock_(clock) {}

  base::Result<Plan> ComputePlan(const base::Context& ctx,
                                 const pcommon::RsrcId* provider) override;

 private:
  base::Result<acqspecmgr::CounterSummaries> readCatalogue(dbs::DbID providerDbID);
  Plan createQueryProposals(const std::vector<dbs::AcqSpec>& specs,
                            const acqspecmgr::CounterSummaries& catalogue);
  // The resource-id map of one spec's proposal entry, keyed by `typeMap`.
  ResourceIds resourceIdsOf(const dbs::AcqSpec& spec,
                            const std::map<pcommon::RsrcType, std::string>& typeMap,
                            const prm::RidToRidMap& bridgeIDs);

  const std::shared_ptr<dataaccess::StateDataAccessInterface> statedb_;
  const std::shared_ptr<acqspecmgr::Interface> acqSpecMgr_;
  const std::shared_ptr<prm::ResourceManager> rsrcMgr_;
  const std::shared_ptr<ppm::Interface> providerMgr_;
  base::Clock& clock_;
  queryCuratorTele tele_;
};

base::Result<Plan> queryCurator::ComputePlan(const base::Context&,
                                             const pcommon::RsrcId* provider) {
  // Checked before the logging below, which already dereferences the pointer.
  if (provider == nullptr) return {{}, base::Error::New("Error: Bad input")};
  const plogger::Plogger log = Loggers().Logger();

  log.Debug("Requesting provider from ppm", plogger::String("Provider", provider->String()));
  const dbs::DbID dbID = providerMgr_->GetDbID(*provider);
  // Id 0 means the manager has no such provider. This is an error and not an empty plan, because
  // an empty plan tells the caller to drop the provider's queries.
  if (dbID == 0) {
    tele_.providerNotAvailable->Inc(1);
    return {{}, base::Error::New("Provider not available")};
  }

  auto [catalogue, err] = readCatalogue(dbID);
  if (err) return {{}, err};
  if (catalogue.empty()) {
    tele_.noneCounterMetadataForProvider->Inc(1);
    log.Debug("No counter metadata", plogger::String("Provider", provider->String()));
    return {};
  }

  pcommon::RsrcIdSet resources = rsrcMgr_->GetRelevantFCRsForProvider(*provider);
  if (resources.empty()) log.Debug("No resources for provider");
  // Added after the emptiness check, so that the log record speaks of the other resources only.
  // Specs addressed to the provider itself are thus looked up even when it serves no others.
  resources.insert(*provider);

  log.Debug("Asking AcqSpecManager for Specs");
  auto [specs, specsErr] = acqSpecMgr_->GetByFcrResourcesAndCounters(resources, catalogue);
  if (specsErr) return {{}, specsErr};
  if (specs.empty()) {
    log.Debug("AcqSpecManager returned an empty list");
    tele_.emptyAcqSpecFetched->Inc(1);
    return {};
  }
  return {createQueryProposals(specs, catalogue), {}};
}

// Passes the store's answer on unchanged, error included. The time is recorded before the error is
// looked at, so failed reads count in the summary too.
base::Result<acqspecmgr::CounterSummaries> queryCurator::readCatalogue(dbs::DbID providerDbID) {
  const plogger::Plogger log = Loggers().Logger();
  log.Debug("Requesting expanded counter metadata summaries from StateDataAccessInterface");
  const base::Time start = clock_.Now();
  auto read = statedb_->GetExpandedCounterMetadataSummarys(providerDbID);
  const base::Duration took = clock_.Now() - start;
  log.Debug("GetExpandedCounterMetadataSummarys execution time",
            plogger::Duration("Duration", took));
  // The summary takes plain nanoseconds: a read of 2.5 microseconds adds 2500.
  tele_.catalogueReadTime->Update(
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
  if (read.err) tele_.catalogueReadError->Inc(1);
  return read;
}

// Works in two passes over the specs: the first gathers the ids to convert, the second builds the
// proposals from the converted ids. Intervals 20, 20 and 60 give two proposals, the first serving
// two specs.
Plan queryCurator::createQueryProposals(const std::vector<dbs::AcqSpec>& specs,
                                        const acqspecmgr::CounterSummaries& catalogue) {
  const plogger::Plogger log = Loggers().Logger();
  // One conversion for the whole plan: the resource manager looks every id up under its lock.
  std::vector<pcommon::RsrcId> addressed;
  // Ids are gathered from every spec, including those the second pass skips, and repeated ids are
  // kept.
  for (const dbs::AcqSpec& spec : specs) {
    std::vector<pcommon::RsrcId> ids = spec.ExtractRsrcAddr();
    addressed.insert(addressed.end(), std::make_move_iterator(ids.begin()),
                     std::make_move_iterator(ids.end()));
  }
  const prm::RidToRidMap bridgeIDs = rsrcMgr_->ToBridgeID(addressed);

  // Proposals are filled through non-const pointers here and become const only when moved into the
  // plan.
  std::map<int64_t, std::shared_ptr<QueryProposal>> proposals;
  for (const dbs::AcqSpec& spec : specs) {
    const std::vector<dbs::AcqSpecCidMid> counters = acqSpecMgr_->GetCidMids(spec);
    if (counters.empty()) {
      tele_.acqSpecWithoutCounter->Inc(1);
      log.Debug("AcqSpec with no Counters", plogger::Int("AcqSpecID", spec.Id));
      continue;
    }
    // The first counter the catalogue knows supplies the resource-id schema of all of them.
    const std::vector<dbs::ExpandedCounterMetadataSummary>* schemaEdition = nullptr;
    // Stops at the first match. When no counter is known the pointer is still null after the loop,
    // and the spec is skipped without a telemetry count.
    for (const dbs::AcqSpecCidMid& counter : counters) {
      schemaEdition = editionsOf(catalogue, counter.CID);
      if (schemaEdition != nullptr) break;
    }
    if (schemaEdition == nullptr) continue;

    // Relies on a non-null answer of editionsOf holding at least one edition.
    ResourceIds resourceIds = resourceIdsOf(spec, schemaEdition->front().TypeMap, bridgeIDs);
    if (resourceIds.empty()) {
      tele_.acqSpecWithoutResources->Inc(1);
      log.Debug("AcqSpec with no resources", plogger::Int("AcqSpecID", spec.Id));
      continue;
    }
    std::vector<statsprovider::CounterInstance> instances =
        constructStatsCounterInstances(counters, resourceIds, catalogue);
    // Counted and logged the same way as a spec that has no counters at all.
    if (instances.empty()) {
      tele_.acqSpecWithoutCounter->Inc(1);
      log.Debug("AcqSpec with no Counters", plogger::Int("AcqSpecID", spec.Id));
      continue;
    }

    // Must stay below all the skips: the index operator creates the entry, so an earlier use would
    // leave a null proposal in the plan for an interval whose specs were all skipped.
    std::shared_ptr<QueryProposal>& proposal = proposals[spec.IntervalSecs];
    if (!proposal) {
      proposal = std::make_shared<QueryProposal>();
      proposal->Interval = spec.IntervalSecs;
    }
    proposal->AcqSpecIDs.push_back(spec.Id);
    proposal->CounterInstances.insert(proposal->CounterInstances.end(),
                                      std::make_move_iterator(instances.begin()),
                                      std::make_move_iterator(instances.end()));
  }

  Plan plan;
  for (auto& [interval, proposal] : proposals) plan.emplace(interval, std::move(proposal));
  return plan;
}

// An empty result tells the caller to skip the spec. With keys for both types, HOST host-9 and a
// VM vm-1 whose bridge id is bridge-vm-1 give host=host-9 and vm=bridge-vm-1.
ResourceIds queryCurator::resourceIdsOf(const dbs::AcqSpec& spec,
                                        const std::map<pcommon::RsrcType, std::string>& typeMap,
                                        const prm::RidToRidMap& bridgeIDs) {
  ResourceIds resourceIds;
  if (!spec.Resources) return resourceIds;
  for (const dbs::ResourceIdSpec& resource : *spec.Resources) {
    const auto key = typeMap.find(resource.RsrcId.RsrcType);
    if (key == typeMap.end()) continue;
    // Points at the spec, the constant or the bridge map, which all outlive this loop step; the
    // string is copied only on insertion.
    const std::string* value = &resource.RsrcId.IdValue;
    // Tested before the conversion, because the id of an "ALL" resource may be blank and would be
    // counted as a failed conversion.
    if (resource.QueryPredicate == pcommon::QueryPredicateAll) {
      value = &kAllResources;
    } else if (rsrcMgr_->IsSchemeConversionNeeded(&resource.RsrcId)) {
      const auto bridgeID = bridgeIDs.find(resource.RsrcId);
      if (bridgeID == bridgeIDs.end()) {
        tele_.bridgeIDConversionFailure->Inc(1);
        Loggers().Logger().Debug("Cannot find a valid BridgeID",
                                 plogger::String("RsrcID", resource.RsrcId.String()));
        // Drops this resource alone; the spec goes on with its others.
        continue;
      }
      value = &bridgeID->second.IdValue;
    }
    // One value per key: of two hosts, host-9 and then host-1, the later host-1 remains.
    resourceIds.insert_or_assign(key->second, *value);
  }
  return resourceIds;
}

}  // namespace

std::shared_ptr<Interface> NewQueryCurator(
    std::shared_ptr<dataaccess::StateDataAccessInterface> statedb,
    std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
    std::shared_ptr<prm::ResourceManager> rsrcMgr, std::shared_ptr<ppm::Interface> providerMgr,
    base::Clock* clock) {
  // Must come before the moves, which empty the pointers, and before the clock is dereferenced.
  if (!statedb || !acqSpecMgr || !rsrcMgr || !providerMgr || clock == nullptr)
    throw base::Panic("Error: Bad parameters");
  return std::make_shared<queryCurator>(std::move(statedb), std::move(acqSpecMgr),
                                        std::move(rsrcMgr), std::move(providerMgr), *clock);
}

}  // namespace peldor::qcurator
