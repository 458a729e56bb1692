#include "handlers/handlers.h"

#include "handlers/logger.h"

namespace peldor::handlers {

void InstantiateHandlers(std::shared_ptr<dataaccess::CoreDataAccessInterface>,
                         std::shared_ptr<dataaccess::StateDataAccessInterface>,
                         std::shared_ptr<dataaccess::TsDataAccessInterface>,
                         std::shared_ptr<acqspecmgr::Interface>,
                         std::shared_ptr<cntrsetmgr::Interface>) {
  Loggers().Logger().Debug("REST handlers instantiated");
}

}  // namespace peldor::handlers
