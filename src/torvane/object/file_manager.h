// The wrapper of the service's file manager, which copies, moves and deletes datastore files and
// makes folders (the reference is FileManager of the client's service content).
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct FileManager : Common {
  using Common::Common;
};

inline FileManager NewFileManager(std::shared_ptr<dal25::Client> c,
                                  types::ManagedObjectReference r) {
  return FileManager(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
