// The query curator: computes the query plan of one stats provider. From the provider's counter
// catalogue in the state store and the active acquisition specs that concern the provider or the
// first-class resources it serves, it builds at most one query proposal per sampling interval:
// the counter instances one provider query must read and the acquisition specs it serves.
//
// The curator keeps no state between calls; its only side effects are its telemetry counters and
// log records. Specs of one interval merge into one proposal, in the order the acquisition-spec
// manager answered them; identical instances of two specs stay duplicated.
//
// Ownership: a plan and its proposals belong to the caller. A proposal is immutable once
// planned: query specs made from it share its two lists instead of copying them.
//
// Threads: ComputePlan may be called from any thread; the components it reads are safe for
// concurrent use. The query controller's stager calls it one provider at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/column_types.h"
#include "pcommon/rsrc_id.h"
#include "ppm/ppm.h"
#include "prm/prm.h"
#include "statsprovider/query.h"

namespace peldor::qcurator {

// One interval of a plan: what one provider query reads and the specs it serves.
struct QueryProposal {
  std::vector<dbs::DbID> AcqSpecIDs;
  // Seconds.
  int64_t Interval = 0;
  std::vector<statsprovider::CounterInstance> CounterInstances;
};
PELDOR_RECORD(QueryProposal, "qcurator", PELDOR_FIELD(AcqSpecIDs, R"(json:"acq_spec_ids")"),
              PELDOR_FIELD(Interval, R"(json:"interval")"),
              PELDOR_FIELD(CounterInstances, R"(json:"counter_instances")"))

// A provider's plan: the proposal of each interval. Empty when nothing is to be collected from
// the provider, which tells the caller to drop all of the provider's queries.
using Plan = std::map<int64_t, std::shared_ptr<const QueryProposal>>;

class Interface {
 public:
  virtual ~Interface() = default;
  // The plan of `provider`. Errors: "Error: Bad input" for a missing provider; "Provider not
  // available" when the provider manager does not know it; the state store's error of the
  // catalogue read and the acquisition-spec manager's error of the spec lookup, unchanged. An
  // empty catalogue or no matching spec is no error: the plan is empty.
  virtual base::Result<Plan> ComputePlan(const base::Context& ctx,
                                         const pcommon::RsrcId* provider) = 0;
};

// The curator over the four components it reads (only GetExpandedCounterMetadataSummarys of the
// state store). Throws base::Panic "Error: Bad parameters" when one of the four or the clock is
// missing. `clock` times the catalogue reads and must outlive the curator.
std::shared_ptr<Interface> NewQueryCurator(
    std::shared_ptr<dataaccess::StateDataAccessInterface> statedb,
    std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
    std::shared_ptr<prm::ResourceManager> rsrcMgr, std::shared_ptr<ppm::Interface> providerMgr,
    base::Clock* clock = &base::SystemClock());

}  // namespace peldor::qcurator
