#include "base/sync/rw_lock.h"

#include <tuple>

#include "base/errors/panic.h"

namespace peldor::base {

// The background context never ends, so these waits cannot fail.
void RwLock::Lock() { std::ignore = Lock(Context::Background()); }

Error RwLock::Lock(const Context& ctx) {
  std::unique_lock lock(mu_);
  ++waiting_writers_;
  bool got = sync_internal::WaitOrEnd(lock, cv_, ctx, [&] { return !writer_ && readers_ == 0; });
  --waiting_writers_;
  if (!got) {
    // Readers held back by this writer may go now.
    cv_.notify_all();
    return ctx.Err();
  }
  writer_ = true;
  return {};
}

bool RwLock::TryLock() {
  std::lock_guard lock(mu_);
  if (writer_ || readers_ > 0) return false;
  writer_ = true;
  return true;
}

void RwLock::Unlock() {
  std::lock_guard lock(mu_);
  if (!writer_) throw Panic("sync: Unlock of unlocked RwLock");
  writer_ = false;
  cv_.notify_all();
}

// The background context never ends, so these waits cannot fail.
void RwLock::RLock() { std::ignore = RLock(Context::Background()); }

Error RwLock::RLock(const Context& ctx) {
  std::unique_lock lock(mu_);
  bool got =
      sync_internal::WaitOrEnd(lock, cv_, ctx, [&] { return !writer_ && waiting_writers_ == 0; });
  if (!got) return ctx.Err();
  ++readers_;
  return {};
}

bool RwLock::TryRLock() {
  std::lock_guard lock(mu_);
  if (writer_ || waiting_writers_ > 0) return false;
  ++readers_;
  return true;
}

void RwLock::RUnlock() {
  std::lock_guard lock(mu_);
  if (readers_ == 0) throw Panic("sync: RUnlock of unlocked RwLock");
  if (--readers_ == 0) cv_.notify_all();
}

}  // namespace peldor::base
