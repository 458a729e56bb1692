#include "util/syscall_error.h"

#include <fmt/core.h>

#include <cctype>
#include <cstring>
#include <string>

namespace peldor::util {

std::string ErrnoText(int errnum) {
  char buf[256];
  // The GNU strerror_r returns the message, which may or may not be in `buf`.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

base::Error SyscallError(std::string_view what, int errnum) {
  return base::Error::New(fmt::format("{}: {}", what, ErrnoText(errnum)));
}

}  // namespace peldor::util
