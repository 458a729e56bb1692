// The wrappers of inventory folders ("Folder") and of storage pods ("StoragePod"), a kind of
// folder that offers every operation of Folder on its own reference.
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Folder : Common {
  using Common::Common;
};

struct StoragePod : Folder {
  using Folder::Folder;
};

inline Folder NewFolder(std::shared_ptr<dal25::Client> c, types::ManagedObjectReference r) {
  return Folder(std::move(c), std::move(r));
}
inline StoragePod NewStoragePod(std::shared_ptr<dal25::Client> c, types::ManagedObjectReference r) {
  return StoragePod(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
