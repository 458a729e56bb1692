// The query controller: realises the curator's proposals as queries in the providers. Until the
// component lands this is an inert stand-in: it logs that it started, keeps no state and ends with
// its context.
#pragma once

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
#include "slthelper/slthelper.h"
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

struct Join {
  base::DoneSignal Shutdown;
  base::DoneSignal StagerReady;
  base::DoneSignal RealizerReady;
};

struct Configuration {
  std::shared_ptr<ppm::Interface> ProviderManager{};
  std::shared_ptr<prm::ResourceManager> ResourceManager{};
  std::shared_ptr<qcurator::Interface> QueryCurator{};
  std::shared_ptr<acqspecmgr::Interface> AcqSpecManager{};
  std::shared_ptr<slthelper::SLTInventoryHelper> Inventory{};
  std::shared_ptr<propool::ProviderProxyPool> ProviderPool{};
  // Zero selects 180 s.
  base::Duration ExternalOpTimeout{};
  std::shared_ptr<dataaccess::ProviderXQsmryDataInterface> SummaryRW{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  bool PreferSummarizedQuerySpecs = false;
};

struct Handles {
  std::shared_ptr<Interface> controller;
  Join join;
};

Handles Start(const base::Context& ctx, const Configuration& config);

}  // namespace peldor::qcontroller
