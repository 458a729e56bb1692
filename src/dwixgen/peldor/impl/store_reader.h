// The base of the implementations that read the stores: the one repository of the API, shared.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "dbs/records/column_types.h"
#include "dwix/common/repository.h"

namespace peldor::dwixgen::peldor::impl {

class StoreReader {
 public:
  explicit StoreReader(std::shared_ptr<const dwix::common::Repository> repo)
      : repo_(std::move(repo)) {}

 protected:
  std::shared_ptr<const dwix::common::Repository> repo_;
};

// A row id as the API writes it: decimal, and 0 (no row) as the empty text.
inline std::string RowIdText(dbs::DbID id) { return id == 0 ? std::string() : std::to_string(id); }

}  // namespace peldor::dwixgen::peldor::impl
