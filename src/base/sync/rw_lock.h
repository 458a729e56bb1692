// A readers-writer lock that prefers writers: once a writer waits, readers that arrive after
// it wait too, so a steady flow of readers never starves a writer.
//
// Writers and readers wait apart, and a release wakes only who can go: one writer when writers
// wait, else every waiting reader. Waking every waiter on each release would cost each hand-over
// a trip through the scheduler per waiter, which under a hundred contending tasks is most of the
// time the lock is held.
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
  // Caller holds mu_: wakes whoever may take the lock now that it was released or given up.
  void wakeLocked();

  std::mutex mu_;
  std::condition_variable writers_cv_;
  std::condition_variable readers_cv_;
  int64_t readers_ = 0;
  int64_t waiting_writers_ = 0;
  bool writer_ = false;
};

// Holds the read side of a lock for a scope; released on every way out, an exception included.
class ReadGuard {
 public:
  explicit ReadGuard(RwLock& l) : l_(l) { l_.RLock(); }
  ~ReadGuard() { l_.RUnlock(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  RwLock& l_;
};

// Holds the write side of a lock for a scope; released on every way out unless the holder hands
// it over (Dismiss), after which whoever received it must Unlock.
class WriteGuard {
 public:
  explicit WriteGuard(RwLock& l) : l_(&l) { l_->Lock(); }
  ~WriteGuard() {
    if (l_ != nullptr) l_->Unlock();
  }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

  void Dismiss() { l_ = nullptr; }

 private:
  RwLock* l_;
};

}  // namespace peldor::base
