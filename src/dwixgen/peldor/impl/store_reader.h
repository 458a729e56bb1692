// The base of the implementations that read the stores: the one repository of the API, shared.
#pragma once

#include <memory>
#include <utility>

#include "dwix/common/repository.h"

namespace peldor::dwixgen::peldor::impl {

class StoreReader {
 public:
  explicit StoreReader(std::shared_ptr<const dwix::common::Repository> repo)
      : repo_(std::move(repo)) {}

 protected:
  std::shared_ptr<const dwix::common::Repository> repo_;
};

}  // namespace peldor::dwixgen::peldor::impl
