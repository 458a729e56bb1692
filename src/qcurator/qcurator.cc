#include "qcurator/qcurator.h"

#include "base/errors/panic.h"

namespace peldor::qcurator {
namespace {
class Inert final : public Interface {};
}  // namespace

std::shared_ptr<Interface> NewQueryCurator(
    std::shared_ptr<dataaccess::StateDataAccessInterface> statedb,
    std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
    std::shared_ptr<prm::ResourceManager> rsrcMgr, std::shared_ptr<ppm::Interface> providerMgr) {
  if (!statedb || !acqSpecMgr || !rsrcMgr || !providerMgr)
    throw base::Panic("Error: Bad parameters");
  return std::make_shared<Inert>();
}

}  // namespace peldor::qcurator
