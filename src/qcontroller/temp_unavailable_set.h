// The providers that are temporarily unavailable: their plans are not recomputed and their query
// specs are not handed to the sampler until they leave the set.
//
// Threads: safe from any thread. Its mutex is taken after the query-spec collection's lock (the
// offset walk asks while holding it) and never before it.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_set>

#include "pcommon/rsrc_id.h"

namespace peldor::qcontroller {

class _tempUnavailableSet {
 public:
  void add(const pcommon::RsrcId& provider) {
    std::lock_guard lock(mu_);
    providers_.insert(provider);
    size_.store(providers_.size(), std::memory_order_relaxed);
  }
  void remove(const pcommon::RsrcId& provider) {
    std::lock_guard lock(mu_);
    providers_.erase(provider);
    size_.store(providers_.size(), std::memory_order_relaxed);
  }
  // The sampler asks once per due spec: an empty set answers without the mutex.
  bool contains(const pcommon::RsrcId& provider) const {
    if (size_.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard lock(mu_);
    return providers_.contains(provider);
  }
  std::size_t size() const { return size_.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex mu_;
  pcommon::RsrcIdSet providers_;
  std::atomic<std::size_t> size_{0};
};

}  // namespace peldor::qcontroller
