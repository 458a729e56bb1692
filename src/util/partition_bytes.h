// Size of the file system that holds a path, for the time-series store's size watermark.
#pragma once

#include <cstdint>
#include <string>

namespace peldor::util {

struct PartitionBytes {
  uint64_t total = 0;  // blocks times block size
  uint64_t used = 0;   // block size times the blocks not available to unprivileged users
};

// Throws base::Panic carrying the system's error when the file system cannot be queried (the
// path missing included).
PartitionBytes GetPartitionTotalAndUsedBytes(const std::string& path);

}  // namespace peldor::util
