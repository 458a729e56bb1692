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
  // Refuse a file that is not private (PrivateFileError): for files holding secrets.
  bool ownerOnly = false;
};

// What ReadRegularFile found of the file it read.
struct RegularFileInfo {
  unsigned mode = 0;   // the permission bits
  unsigned owner = 0;  // the owner's user id
};

// Why a file holding secrets must not be trusted: open to its group or others (read, write or
// run), or owned by another user than `user` (the process's effective user, who alone should be
// able to change it). No error for a private file. The text does not name the file.
Error PrivateFileError(const RegularFileInfo& info, unsigned user);

// The whole content of the regular file at `path`. Anything else (a directory, a FIFO, a
// device), a file larger than rules.maxBytes and, with rules.ownerOnly, a file that is not
// private is refused without reading it. Every error's text starts with the path. `info`, when
// given, receives the file's mode and owner.
Result<std::string> ReadRegularFile(const std::string& path, const RegularFileRules& rules,
                                    RegularFileInfo* info = nullptr);

}  // namespace peldor::base::io
