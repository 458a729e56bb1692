// A counting semaphore whose waits can be cancelled. Waiters are served in arrival order: a
// large request at the head holds back smaller ones behind it, so it never starves.
// Safe to use from several threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "base/sync/select_internal.h"

namespace peldor::base {

class Semaphore {
 public:
  explicit Semaphore(int64_t capacity);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Takes `n` units, waiting until they are free. Returns ctx.Err() when `ctx` ended first
  // (nothing is taken then). A request larger than the capacity waits until `ctx` ends.
  Error Acquire(const Context& ctx, int64_t n = 1);
  // Takes `n` units if they are free and nobody waits before us.
  bool TryAcquire(int64_t n = 1);
  // Gives back `n` units. Giving back more than was taken is a bug: throws Panic.
  void Release(int64_t n = 1);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const int64_t capacity_;
  int64_t used_ = 0;
  uint64_t next_ticket_ = 0;
  std::deque<uint64_t> queue_;  // tickets of waiting Acquire calls, oldest first
};

}  // namespace peldor::base
