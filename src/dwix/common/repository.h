// Repository: the three data-access interfaces through which the JSON-RPC API's services read
// the stores. One is built when the API is set up and shared by every service that reads the
// stores; none of them changes it, and the interfaces guard their own data.
#pragma once

#include <memory>

#include "dataaccess/dataaccess.h"

namespace peldor::dwix::common {

struct Repository {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> Coredb;
  std::shared_ptr<dataaccess::StateDataAccessInterface> Sttdb;
  std::shared_ptr<dataaccess::TsDataAccessInterface> Tsdb;
};

}  // namespace peldor::dwix::common
