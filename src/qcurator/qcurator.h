// The query curator: turns the active acquisition specs of each provider into query proposals.
// Until it lands this is an inert stand-in.
#pragma once

#include <memory>

#include "acqspecmgr/acqspecmgr.h"
#include "dataaccess/dataaccess.h"
#include "ppm/ppm.h"
#include "prm/prm.h"

namespace peldor::qcurator {

class Interface {
 public:
  virtual ~Interface() = default;
};

// Throws base::Panic "Error: Bad parameters" when an argument is absent.
std::shared_ptr<Interface> NewQueryCurator(
    std::shared_ptr<dataaccess::StateDataAccessInterface> statedb,
    std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
    std::shared_ptr<prm::ResourceManager> rsrcMgr, std::shared_ptr<ppm::Interface> providerMgr);

}  // namespace peldor::qcurator
