// Per-second sampling of log records: within each second of the record's time, records with the
// same level and the same message are counted; the first `first` are written, after that only
// every `thereafter`-th, and the rest dropped. This keeps a fault that logs in a tight loop from
// flooding the log while its first occurrences and its rate stay visible.
//
// Safe from several threads. Counts live in shards, each with its own short lock held only while
// one count is taken; a shard forgets its messages when a new second begins, so messages built
// from changing text do not accumulate.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "plogger/level.h"

namespace peldor::plogger {

class Sampler {
 public:
  Sampler(uint64_t first, uint64_t thereafter) : first_(first), thereafter_(thereafter) {}
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  // True when the record is to be written; counts it either way.
  bool Admit(Level level, std::string_view message, base::Time time);

 private:
  static constexpr size_t kShards = 16;
  struct Shard {
    std::mutex mu;
    int64_t second = INT64_MIN;
    std::map<std::string, uint64_t, std::less<>> counts;  // key: level byte + message
  };

  const uint64_t first_;
  const uint64_t thereafter_;
  std::array<Shard, kShards> shards_;
};

}  // namespace peldor::plogger
