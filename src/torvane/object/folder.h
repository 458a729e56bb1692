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

inline constexpr auto NewFolder = &New<Folder>;
inline constexpr auto NewStoragePod = &New<StoragePod>;

}  // namespace peldor::torvane::object
