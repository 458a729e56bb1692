#include "communicationmgr/communicationmgr.h"

#include "base/errors/panic.h"
#include "communicationmgr/logger.h"

namespace peldor::communicationmgr {
namespace {

class Inert final : public ClientManager, public CommunicationManager, public AcqSpecReqHandler {};

Managers InertManagers() {
  auto inert = std::make_shared<Inert>();
  return {inert, inert, inert};
}

}  // namespace

Managers Start(const base::Context&, util::recoverable::ActionOnPanic,
               std::shared_ptr<dataaccess::CoreDataAccessInterface> coredb, int,
               const std::string&) {
  if (!coredb) throw base::Panic(util::recoverable::NilArgumentsError());
  Loggers().Logger().Info("Communication manager started");
  return InertManagers();
}

Managers StartMockCommMgr() {
  Loggers().Logger().Info("Initialised mocked Communication Manager");
  return InertManagers();
}

}  // namespace peldor::communicationmgr
