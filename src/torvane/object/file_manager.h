// The wrapper of the service's file manager, which copies, moves and deletes datastore files and
// makes folders (the reference is FileManager of the client's service content).
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct FileManager : Common {
  using Common::Common;
};

inline constexpr auto NewFileManager = &New<FileManager>;

}  // namespace peldor::torvane::object
