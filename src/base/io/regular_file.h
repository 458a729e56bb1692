// Reading a settings file whole, safely: only a regular file of bounded size is read, so a
// FIFO, a device or a huge file named by mistake fails at once instead of blocking or filling
// memory.
#pragma once

#include <cstddef>
#include <string>

#include "base/errors/error.h"

namespace peldor::base::io {

struct RegularFileRules {
  std::size_t maxBytes = 0;
  // Refuse a file that its group or others may read, write or run (for files holding secrets).
  bool ownerOnly = false;
};

// The whole content of the regular file at `path`. Anything else (a directory, a FIFO, a
// device), a file larger than rules.maxBytes and, with rules.ownerOnly, a file open to its group
// or others is refused without reading it. Every error's text starts with the path.
Result<std::string> ReadRegularFile(const std::string& path, const RegularFileRules& rules);

}  // namespace peldor::base::io
