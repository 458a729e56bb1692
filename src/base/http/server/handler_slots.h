// The number of handlers that may block running at once, wherever they run (on a lent lane or on
// the pool of handler threads). Taking a free slot is one atomic step; only a taker that must wait
// for one takes a lock. Internal to the engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace peldor::base::http::engine {

class HandlerSlots {
 public:
  explicit HandlerSlots(int count) : free_(std::max(1, count)) {}

  // Takes a slot when one is free.
  bool TryTake() {
    int free = free_.load();
    while (free > 0) {
      if (free_.compare_exchange_weak(free, free - 1)) return true;
    }
    return false;
  }

  // Takes a slot, waiting for one.
  void Take() {
    if (TryTake()) return;
    std::unique_lock lock(mu_);
    waiting_.fetch_add(1);
    freed_.wait(lock, [this] { return TryTake(); });
    waiting_.fetch_sub(1);
  }

  void Give() {
    // Sequentially consistent with the waiter's count and its try: either the waiter sees the
    // slot or this sees the waiter.
    free_.fetch_add(1);
    if (waiting_.load() == 0) return;
    { std::lock_guard lock(mu_); }
    freed_.notify_one();
  }

 private:
  std::atomic<int> free_;
  std::atomic<int> waiting_ = 0;
  std::mutex mu_;
  std::condition_variable freed_;
};

}  // namespace peldor::base::http::engine
