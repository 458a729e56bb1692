// The collection manager: runs the collectors of streamed providers (NAXT, observability, DURV,
// peer instances). Until the component lands this is an inert stand-in: it logs that it started,
// keeps no state and ends with its context.
#pragma once

#include <memory>
#include <string>

#include "acqspecmgr/acqspecmgr.h"
#include "base/sync/context.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "propool/propool.h"
#include "slthelper/slthelper.h"
#include "sltservices/sltsa.h"
#include "streammgr/streammgr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

struct Config {
  int64_t NaxtBufferSize = 0;
  std::shared_ptr<acqspecmgr::Interface> AcqSpecManager{};
  std::shared_ptr<propool::ProviderProxyPool> ProviderPool{};
  std::shared_ptr<slthelper::SLTInventoryHelper> Inventory{};
  std::shared_ptr<slthelper::SLTSAHelper> SltsaHelper{};
  std::string NaxtQuerySpecFilePath{};
  int64_t RetryIntervalSec = 0;
  std::shared_ptr<streammgr::StreamDataHandler> StreamDataHandler{};
  base::Context Ctx{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  std::string RuntimeEnv{};
  std::shared_ptr<oapdatadispatcher::Interface> OapDataDispatcher{};
  std::string OapProviderID{};
  int DurvDiscoveryInterval = 0;
  std::shared_ptr<const sltservices::SltSa> Sltsa{};
};

// Throws base::Panic "Error: Arguments cannot be nil, ..." when the acquisition-spec manager,
// the pool or the inventory is absent, or the dispatcher in the agent environment.
void Start(const Config& config);

}  // namespace peldor::collectionmgr
