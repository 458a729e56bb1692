/*
 * Keeps the gate as a flag guarded by a mutex that is held only while the flag changes and the
 * critical function runs, not while the holder works. Both ways in set the flag and return a
 * closure from MakeRelease, which leads back to release() and wakes the waiters.
 */
#include "util/conditional_mutex_wait.h"

#include <atomic>
#include <chrono>

namespace peldor::util {

std::shared_ptr<ConditionalMutexWait> NewConditionalMutexWait(
    ConditionalMutexWait::CriticalFunc fn) {
  // The constructor is private, so make_shared cannot call it; shared ownership is required by
  // shared_from_this in MakeRelease.
  return std::shared_ptr<ConditionalMutexWait>(new ConditionalMutexWait(std::move(fn)));
}

void NoopCriticalFunc(bool) {}

ConditionalMutexWait::Entered ConditionalMutexWait::EnterIfAvailable() {
  {
    std::lock_guard lock(mu_);
    if (flag_) return Entered{false, [] {}};
    flag_ = true;
    if (fn_) fn_(true);
  }
  return Entered{true, MakeRelease()};
}

ConditionalMutexWait::Waited ConditionalMutexWait::WaitUntilAvailable() {
  auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock lock(mu_);
    // Every release wakes all waiters; the first to get the mutex sets the flag and the others go
    // back to waiting.
    cond_.wait(lock, [this] { return !flag_; });
    flag_ = true;
    if (fn_) fn_(true);
  }
  return Waited{MakeRelease(), std::chrono::steady_clock::now() - start};
}

ConditionalMutexWait::ReleaseFunc ConditionalMutexWait::MakeRelease() {
  // Copies of the closure share this marker, so only the first call among all of them releases.
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [self = shared_from_this(), done] {
    if (!done->exchange(true)) self->release();
  };
}

void ConditionalMutexWait::release() {
  {
    std::lock_guard lock(mu_);
    flag_ = false;
    if (fn_) fn_(false);
  }
  cond_.notify_all();
}

}  // namespace peldor::util
