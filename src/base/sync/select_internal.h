// The machinery shared by Chan and Select; not for direct use.
//
// A blocked operation (one Send, one Recv, or a whole Select) is a Waiter. It is queued on every
// channel it waits on; the first party that completes one of its cases (a channel operation on
// another thread, Close, or the end of its context) claims it under its mutex, and every later
// claim sees it taken. Lock order: channel mutexes (in address order) before a waiter's mutex;
// a waiter's mutex is never held while a channel mutex is taken.
#pragma once

#include <condition_variable>
#include <mutex>
#include <span>

#include "base/sync/context.h"

namespace peldor::base {

namespace sync_internal {

struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  int fired = -1;      // index of the completed case; guarded by mu
  bool ok = false;     // false when the case completed because its channel was closed
  bool ended = false;  // the context ended first

  // Caller holds mu.
  bool Claimable() const { return fired < 0 && !ended; }
  // Caller holds mu. Notifying under the lock keeps the waiter alive until we are done with it.
  void Fire(int index, bool completed_ok) {
    fired = index;
    ok = completed_ok;
    cv.notify_one();
  }
};

// One case of a select: a receive from or a send to one channel.
class Case {
 public:
  virtual ~Case() = default;
  virtual std::mutex& ChannelMutex() const = 0;
  // With the channel mutex held: completes the case if it can without waiting. `ok` is false
  // when it completed because the channel is closed.
  virtual bool TryLocked(bool& ok) = 0;
  // With the channel mutex held: queues `w` to be completed later as case `index`.
  virtual void EnqueueLocked(Waiter& w, int index) = 0;
  // With the channel mutex held: removes `w` if it is still queued.
  virtual void DequeueLocked(Waiter& w) = 0;
};

inline constexpr int kEnded = -1;    // the context ended first
inline constexpr int kDefault = -2;  // nothing was ready and there is a default case

struct Outcome {
  int index;  // the position in `cases` of the completed case, kEnded or kDefault
  bool ok;
};

// Completes one of `cases`, chosen at random among those ready. When none is ready: returns
// kDefault if `has_default`, else waits until one completes or `ctx` ends.
Outcome RunSelect(std::span<Case* const> cases, bool has_default, const Context& ctx);

// Waits on `cv` (whose mutex `lock` holds) until `pred()` is true (returns true, `lock` held
// and `pred()` still true) or `ctx` ends (returns false).
template <class Pred>
bool WaitOrEnd(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const Context& ctx,
               Pred pred);

template <class Pred>
bool WaitOrEnd(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const Context& ctx,
               Pred pred) {
  for (;;) {
    if (pred()) return true;
    if (ctx.IsDone()) return false;
    // The callback takes our mutex, so it is registered and removed without holding it.
    lock.unlock();
    DoneCallback on_end = ctx.OnDone([m = lock.mutex(), &cv] {
      std::lock_guard guard(*m);
      cv.notify_all();
    });
    lock.lock();
    while (!pred() && !ctx.IsDone()) cv.wait(lock);
    lock.unlock();
    on_end.Stop();
    lock.lock();
    // Loop: while the lock was free the condition may have changed again.
  }
}

}  // namespace sync_internal
}  // namespace peldor::base
