// Errors of failed system calls, worded as the service has always reported them: the call's
// name, a colon and the lower-case system message ("open /x: no such file or directory").
#pragma once

#include <string_view>

#include "base/errors/error.h"

namespace peldor::util {

// The system's message for `errnum` with its first letter in lower case.
std::string ErrnoText(int errnum);

// "<what>: <ErrnoText(errnum)>".
base::Error SyscallError(std::string_view what, int errnum);

}  // namespace peldor::util
