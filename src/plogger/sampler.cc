#include "plogger/sampler.h"

#include <functional>

namespace peldor::plogger {

bool Sampler::Admit(Level level, std::string_view message, base::Time time) {
  std::string key;
  key.reserve(message.size() + 1);
  key += static_cast<char>(level);
  key += message;
  Shard& shard = shards_[std::hash<std::string>{}(key) % kShards];
  const int64_t second = base::UnixSeconds(time);

  uint64_t n;  // records of a second already left are counted into the current one
  {
    std::lock_guard lock(shard.mu);
    if (second > shard.second) {
      shard.second = second;
      shard.counts.clear();
    }
    n = ++shard.counts[std::move(key)];
  }
  if (n <= first_) return true;
  return thereafter_ > 0 && (n - first_) % thereafter_ == 0;
}

}  // namespace peldor::plogger
