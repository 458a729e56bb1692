/*
 * Asks statfs for the block counts and turns them into bytes.
 */
#include "util/partition_bytes.h"

#include <fmt/core.h>
#include <sys/statfs.h>

#include <cerrno>

#include "base/errors/panic.h"
#include "util/syscall_error.h"

namespace peldor::util {

PartitionBytes GetPartitionTotalAndUsedBytes(const std::string& path) {
  struct statfs st {};
  if (statfs(path.c_str(), &st) != 0) {
    throw base::Panic(SyscallError(fmt::format("statfs {}", path), errno));
  }
  uint64_t bsize = static_cast<uint64_t>(st.f_bsize);
  // Blocks reserved for root count as used: 100 blocks of 4096 with 20 available give 409600 total
  // and 327680 used.
  return PartitionBytes{.total = st.f_blocks * bsize, .used = (st.f_blocks - st.f_bavail) * bsize};
}

}  // namespace peldor::util
