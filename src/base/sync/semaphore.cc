/*
 * Hands out units under one mutex, keeping blocked callers in a queue of tickets: Acquire and
 * TryAcquire take units at once only while that queue is empty, and Release wakes all waiters so
 * that the one at the front can test its condition again.
 */
#include "base/sync/semaphore.h"

#include <algorithm>

#include "base/errors/panic.h"

namespace peldor::base {

Semaphore::Semaphore(int64_t capacity) : capacity_(capacity) {}

Error Semaphore::Acquire(const Context& ctx, int64_t n) {
  std::unique_lock lock(mu_);
  if (queue_.empty() && used_ + n <= capacity_) {
    used_ += n;
    return {};
  }
  uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  bool got = sync_internal::WaitOrEnd(
      lock, cv_, ctx, [&] { return queue_.front() == ticket && used_ + n <= capacity_; });
  queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
  // Either way the head of the queue may have changed: let the next waiter look.
  cv_.notify_all();
  if (!got) return ctx.Err();
  // WaitOrEnd returned with the lock held, so the waiters notified above cannot read used_ before
  // these units are counted.
  used_ += n;
  return {};
}

bool Semaphore::TryAcquire(int64_t n) {
  std::lock_guard lock(mu_);
  if (!queue_.empty() || used_ + n > capacity_) return false;
  used_ += n;
  return true;
}

void Semaphore::Release(int64_t n) {
  std::lock_guard lock(mu_);
  if (n > used_) throw Panic("semaphore: released more than held");
  used_ -= n;
  cv_.notify_all();
}

}  // namespace peldor::base
