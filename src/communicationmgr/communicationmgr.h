// The communication manager: pushes samples to the enabled endpoints. Until the component lands
// this is an inert stand-in: it logs that it started, keeps no state and ends with its context.
// StartMockCommMgr is the inert replacement used while the push feature switch is off.
#pragma once

#include <memory>
#include <string>

#include "base/sync/context.h"
#include "dataaccess/dataaccess.h"
#include "util/recoverable/recoverable.h"

namespace peldor::communicationmgr {

class ClientManager {
 public:
  virtual ~ClientManager() = default;
};
class CommunicationManager {
 public:
  virtual ~CommunicationManager() = default;
};
class AcqSpecReqHandler {
 public:
  virtual ~AcqSpecReqHandler() = default;
};

struct Managers {
  std::shared_ptr<ClientManager> clientMgr;
  std::shared_ptr<CommunicationManager> commMgr;
  std::shared_ptr<AcqSpecReqHandler> acqSpecReqHandler;
};

// A channel size of 0 or less selects 1000.
Managers Start(const base::Context& ctx, util::recoverable::ActionOnPanic action,
               std::shared_ptr<dataaccess::CoreDataAccessInterface> coredb, int chanSize,
               const std::string& sltName);
Managers StartMockCommMgr();

}  // namespace peldor::communicationmgr
