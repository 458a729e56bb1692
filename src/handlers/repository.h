// The stores every store-reading REST handler reaches its data through. InstantiateHandlers
// fills one repository before the server serves, and the handlers only read it afterwards; the
// data-access interfaces do their own locking, so any number of requests share it.
#pragma once

#include <memory>

#include "dataaccess/dataaccess.h"

namespace peldor::handlers {

struct repository {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> coredb;
  std::shared_ptr<dataaccess::StateDataAccessInterface> sttdb;
  std::shared_ptr<dataaccess::TsDataAccessInterface> tsdb;
};

}  // namespace peldor::handlers
