/*
 * Copies a file's bytes unchanged into a string, reporting an open failure from errno. An empty
 * file gives an empty string and no error.
 */
#include "util/read_file.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "util/syscall_error.h"

namespace peldor::util {

base::Result<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {"", SyscallError("open " + path, errno)};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return {"", SyscallError("read " + path, errno)};
  return {std::move(bytes).str(), {}};
}

}  // namespace peldor::util
