// Reading a whole file, with the errors worded as system-call errors ("open <path>: ...").
#pragma once

#include <string>

#include "base/errors/error.h"

namespace peldor::util {

// The file's bytes; "open <path>: <reason>" when it cannot be opened, "read <path>: <reason>"
// when reading fails.
base::Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace peldor::util
