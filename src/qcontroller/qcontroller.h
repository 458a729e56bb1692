// The query controller: owns the provider queries of the process.
//
// Its stager task listens to everything that can change what must be collected (acquisition-spec
// events, provider-manager events, resource-manager event batches and its own retry requests,
// "tingles"), recomputes the plan of each provider concerned with the query curator, compares the
// proposals with the provider's query specs by content hash and stages operations (create,
// delete, replace a broken query, drop a provider's queries) on a bounded channel. Its realizer
// task takes them in staging order: creations and deletions run as tasks of a bounded executor,
// the other two in the realizer itself. Every realised query has a provider query summary row in
// the state store; at start the rows are read back, so queries created by an earlier run are
// executed again without being created anew.
//
// The sampling manager reaches the query specs through Interface: the specs due at a second of
// the minute, and reports of query ids a provider no longer knows.
//
// Ownership and threads: Start returns the controller, which owns its two tasks and its executor;
// they end when the context given to Start ends, and are joined when the last holder drops the
// controller. Interface may be called from any thread at any time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "dataaccess/dataaccess.h"
#include "ppm/ppm.h"
#include "prm/prm.h"
#include "propool/propool.h"
#include "qcontroller/query_spec.h"
#include "qcurator/qcurator.h"
#include "util/recoverable/recoverable.h"

namespace peldor::qcontroller {

class Interface {
 public:
  virtual ~Interface() = default;

  // The specs due at second `offset` of the minute that the caller may now execute: each one's
  // executing flag is set by this call, and the caller resets it with ResetExecuting when the
  // execution, retries included, is over. An offset outside 0 to 59 gives none.
  virtual std::vector<std::shared_ptr<const QuerySpec>> GetQuerySpecsAtOffset(int64_t offset) = 0;
  // Reports that the provider no longer knows the query, so its spec is replaced.
  virtual void BrokenQueryID(const pcommon::RsrcId& provider,
                             const statsprovider::QueryID& queryID) = 0;
};

// Closed, respectively, when the stager task has ended, when the stager has handled the
// acquisition-spec manager's snapshot, and when the realizer task has started.
struct Join {
  base::DoneSignal Shutdown;
  base::DoneSignal StagerReady;
  base::DoneSignal RealizerReady;
};

inline constexpr std::size_t defaultRealizerWorkers = 32;
// A zero ExternalOpTimeout selects this.
inline constexpr base::Duration defaultExternalOpTimeout = std::chrono::seconds(180);

struct Configuration {
  std::shared_ptr<ppm::Interface> ProviderManager{};
  std::shared_ptr<prm::ResourceManager> ResourceManager{};
  std::shared_ptr<qcurator::Interface> QueryCurator{};
  std::shared_ptr<acqspecmgr::Interface> AcqSpecManager{};
  std::shared_ptr<propool::ProviderProxyPool> ProviderPool{};
  // Zero selects 180 s.
  base::Duration ExternalOpTimeout{};
  std::shared_ptr<dataaccess::ProviderXQsmryDataInterface> SummaryRW{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  // When true, a summarized spec (rebuilt from a summary row) keeps no counter instances even
  // after a plan has asked for it again.
  bool PreferSummarizedQuerySpecs = false;
  // Times the plans and the retry waits, and bounds the provider calls; must outlive the
  // controller.
  base::Clock* Clock = &base::SystemClock();
  // The creations and deletions running at once; more wait in the executor's queue (and then
  // on the staging channel). Sized so that a start over a few thousand hosts is not held up by
  // a handful of slow ones.
  std::size_t RealizerWorkers = defaultRealizerWorkers;
};

struct Handles {
  std::shared_ptr<Interface> controller;
  Join join;
};

// Checks the configuration, loads the summary rows into the query-spec collection and starts the
// two tasks. A missing component throws base::Panic "Error: Arguments cannot be nil, interface
// implementations cannot be nil"; a negative ExternalOpTimeout throws base::Panic "Timing out to
// an external blocking operation must be a positive integer".
Handles Start(const base::Context& ctx, const Configuration& config);

}  // namespace peldor::qcontroller
