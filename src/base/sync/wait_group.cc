/*
 * The count lives under one mutex; Add wakes waiters at zero, and both Wait forms recheck it under
 * that lock.
 */
#include "base/sync/wait_group.h"

#include "base/errors/panic.h"

namespace peldor::base {

void WaitGroup::Add(int64_t n) {
  std::lock_guard lock(mu_);
  // Tested before the change, so an Add that throws leaves the count untouched.
  if (count_ + n < 0) throw Panic("sync: negative WaitGroup counter");
  count_ += n;
  if (count_ == 0) cv_.notify_all();
}

void WaitGroup::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return count_ == 0; });
}

bool WaitGroup::Wait(const Context& ctx) {
  std::unique_lock lock(mu_);
  return sync_internal::WaitOrEnd(lock, cv_, ctx, [&] { return count_ == 0; });
}

}  // namespace peldor::base
