// The REST API's operation handlers. Until they land, InstantiateHandlers only keeps what the
// handlers will serve from.
#pragma once

#include <memory>

#include "acqspecmgr/acqspecmgr.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "dataaccess/dataaccess.h"

namespace peldor::handlers {

void InstantiateHandlers(std::shared_ptr<dataaccess::CoreDataAccessInterface> coredb,
                         std::shared_ptr<dataaccess::StateDataAccessInterface> sttdb,
                         std::shared_ptr<dataaccess::TsDataAccessInterface> tsdb,
                         std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
                         std::shared_ptr<cntrsetmgr::Interface> cntrSetMgr);

}  // namespace peldor::handlers
