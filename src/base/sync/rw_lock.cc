#include "base/sync/rw_lock.h"

#include <tuple>

#include "base/errors/panic.h"

namespace peldor::base {

void RwLock::wakeLocked() {
  if (writer_) return;
  if (waiting_writers_ > 0) {
    if (readers_ == 0) writers_cv_.notify_one();
    return;
  }
  readers_cv_.notify_all();
}

// The background context never ends, so these waits cannot fail.
void RwLock::Lock() { std::ignore = Lock(Context::Background()); }

Error RwLock::Lock(const Context& ctx) {
  std::unique_lock lock(mu_);
  ++waiting_writers_;
  bool got =
      sync_internal::WaitOrEnd(lock, writers_cv_, ctx, [&] { return !writer_ && readers_ == 0; });
  --waiting_writers_;
  if (!got) {
    // Readers held back by this writer may go now, or the wake-up this writer took passes on.
    wakeLocked();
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
  wakeLocked();
}

// The background context never ends, so these waits cannot fail.
void RwLock::RLock() { std::ignore = RLock(Context::Background()); }

Error RwLock::RLock(const Context& ctx) {
  std::unique_lock lock(mu_);
  bool got = sync_internal::WaitOrEnd(lock, readers_cv_, ctx,
                                      [&] { return !writer_ && waiting_writers_ == 0; });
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
  if (--readers_ == 0) wakeLocked();
}

}  // namespace peldor::base
