// The acquisition-spec manager: validates, stores and expires acquisition specs and announces
// them to its listeners. Until the component lands this is an inert stand-in: it logs that it
// started, keeps no state and ends with its context.
#pragma once

#include <memory>
#include <string>

#include "base/sync/context.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccess/dataaccess.h"
#include "prm/prm.h"
#include "qphandler/qphandler.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecmgr {

class Interface {
 public:
  virtual ~Interface() = default;
};
class SyncInterface {
 public:
  virtual ~SyncInterface() = default;
};

struct Config {
  base::Context Ctx;
  util::recoverable::ActionOnPanic ActionOnPanic;
  std::shared_ptr<dataaccess::AcqSpecDataInterface> Coredb;
  std::shared_ptr<qphandler::QPHandler> QpHandler;
  std::shared_ptr<prm::ResourceRegistrar> RsrcRegistrar;
  std::shared_ptr<cntrsetmgr::Interface> CntrSetMgr;
  std::shared_ptr<communicationmgr::AcqSpecReqHandler> Commmgr;
  std::string RuntimeEnv;
};

struct Handles {
  std::shared_ptr<Interface> manager;
  std::shared_ptr<SyncInterface> sync;
};

// Throws base::Panic "Error: Arguments cannot be nil, ..." on an absent member.
Handles Start(const Config& config);

}  // namespace peldor::acqspecmgr
