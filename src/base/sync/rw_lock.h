// A readers-writer lock that prefers writers: once a writer waits, readers that arrive after
// it wait too, so a steady flow of readers never starves a writer.
//
// The lock is not tied to threads: a lock taken on one thread may be released on another (a
// task that hands its work over, as Go's sync.RWMutex allows). Releasing a lock that is not held
// is a bug: throws Panic. Safe to use from several threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "base/sync/select_internal.h"

namespace peldor::base {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void Lock();
  void Unlock();
  bool TryLock();
  // Takes the write lock, or returns ctx.Err() when `ctx` ended first.
  Error Lock(const Context& ctx);

  void RLock();
  void RUnlock();
  bool TryRLock();
  // Takes a read lock, or returns ctx.Err() when `ctx` ended first.
  Error RLock(const Context& ctx);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t readers_ = 0;
  int64_t waiting_writers_ = 0;
  bool writer_ = false;
};

}  // namespace peldor::base
