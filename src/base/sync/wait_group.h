// WaitGroup waits for a collection of tasks to finish: Add before starting each, Done when each
// ends, Wait until the count is back to zero. Safe to use from several threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/sync/context.h"
#include "base/sync/select_internal.h"

namespace peldor::base {

class WaitGroup {
 public:
  WaitGroup() = default;
  WaitGroup(const WaitGroup&) = delete;
  WaitGroup& operator=(const WaitGroup&) = delete;

  // Adds `n` (which may be negative) to the count. A count below zero is a bug: throws Panic.
  void Add(int64_t n = 1);
  void Done() { Add(-1); }
  // Blocks until the count is zero.
  void Wait();
  // Blocks until the count is zero (true) or `ctx` ends (false).
  bool Wait(const Context& ctx);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t count_ = 0;
};

}  // namespace peldor::base
