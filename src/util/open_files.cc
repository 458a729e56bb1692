/*
 * Reads and sets the process's RLIMIT_NOFILE, turning a failed call into a panic.
 */
#include "util/open_files.h"

#include <sys/resource.h>

#include <cerrno>

#include "base/errors/panic.h"
#include "util/syscall_error.h"

namespace peldor::util {

uint64_t GetOpenFileSoftLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) throw base::Panic(SyscallError("getrlimit", errno));
  return lim.rlim_cur;
}

void SetOpenFileLimit(uint64_t limit) {
  // Raising the hard limit needs privilege, and an unprivileged process cannot undo lowering it.
  rlimit lim{limit, limit};
  if (setrlimit(RLIMIT_NOFILE, &lim) != 0) throw base::Panic(SyscallError("setrlimit", errno));
}

}  // namespace peldor::util
