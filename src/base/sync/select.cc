#include "base/sync/select.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace peldor::base {
namespace sync_internal {
namespace {

// Holds the mutexes of every channel in a select, taken in address order so that two selects
// over the same channels cannot deadlock; a channel named twice is locked once.
class ChannelLocks {
 public:
  explicit ChannelLocks(std::span<Case* const> cases) {
    mutexes_.reserve(cases.size());
    for (Case* c : cases) mutexes_.push_back(&c->ChannelMutex());
    std::sort(mutexes_.begin(), mutexes_.end());
    mutexes_.erase(std::unique(mutexes_.begin(), mutexes_.end()), mutexes_.end());
  }
  void Lock() {
    for (std::mutex* m : mutexes_) m->lock();
  }
  void Unlock() {
    for (auto it = mutexes_.rbegin(); it != mutexes_.rend(); ++it) (*it)->unlock();
  }

 private:
  std::vector<std::mutex*> mutexes_;
};

}  // namespace

Outcome RunSelect(std::span<Case* const> cases, bool has_default, const Context& ctx) {
  // An ended context wins over ready cases (Go's select may take either), so a loop around a
  // channel that is always ready still stops once its context is done.
  if (ctx.IsDone()) return {kEnded, false};
  if (cases.size() == 1) {
    // The plain Send and Recv: no order to draw and one mutex.
    Case* c = cases[0];
    Waiter w;
    {
      std::lock_guard lock(c->ChannelMutex());
      bool ok = false;
      if (c->TryLocked(ok)) return {0, ok};
      if (has_default) return {kDefault, false};
      if (ctx.IsDone()) return {kEnded, false};
      c->EnqueueLocked(w, 0);
    }
    DoneCallback on_end = ctx.OnDone([&w] {
      std::lock_guard lock(w.mu);
      if (w.Claimable()) {
        w.ended = true;
        w.cv.notify_one();
      }
    });
    {
      std::unique_lock lock(w.mu);
      w.cv.wait(lock, [&] { return !w.Claimable(); });
    }
    on_end.Stop();
    bool fired = false;
    {
      std::lock_guard lock(w.mu);
      fired = w.fired >= 0;
    }
    // A channel that completed the case has already taken it off its queue; only a wait ended
    // by the context leaves it there.
    if (fired) return {0, w.ok};
    std::lock_guard lock(c->ChannelMutex());
    c->DequeueLocked(w);
    return {kEnded, false};
  }

  // A random order of the cases, so that among ready cases none is favoured.
  thread_local std::minstd_rand rng(std::random_device{}());
  std::vector<int> order(cases.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);

  ChannelLocks locks(cases);
  Waiter w;
  locks.Lock();
  for (int i : order) {
    bool ok = false;
    if (cases[i]->TryLocked(ok)) {
      locks.Unlock();
      return {i, ok};
    }
  }
  if (has_default || cases.empty()) {
    locks.Unlock();
    if (has_default) return {kDefault, false};
  } else if (ctx.IsDone()) {
    locks.Unlock();
    return {kEnded, false};
  } else {
    for (int i : order) cases[i]->EnqueueLocked(w, i);
    locks.Unlock();
  }
  DoneCallback on_end = ctx.OnDone([&w] {
    std::lock_guard lock(w.mu);
    if (w.Claimable()) {
      w.ended = true;
      w.cv.notify_one();
    }
  });
  {
    std::unique_lock lock(w.mu);
    w.cv.wait(lock, [&] { return !w.Claimable(); });
  }
  on_end.Stop();
  locks.Lock();
  for (Case* c : cases) c->DequeueLocked(w);
  locks.Unlock();
  std::lock_guard lock(w.mu);
  return w.fired >= 0 ? Outcome{w.fired, w.ok} : Outcome{kEnded, false};
}

}  // namespace sync_internal

int Select::Add(std::unique_ptr<sync_internal::Case> c) {
  case_ptrs_.push_back(c.get());
  cases_.push_back(std::move(c));
  case_index_.push_back(next_index_);
  return next_index_++;
}

int Select::Default() {
  if (default_index_ < 0) default_index_ = next_index_++;
  return default_index_;
}

SelectResult Select::Wait(const Context& ctx) {
  sync_internal::Outcome r = sync_internal::RunSelect(case_ptrs_, default_index_ >= 0, ctx);
  if (r.index == sync_internal::kDefault) return {default_index_, false};
  if (r.index == sync_internal::kEnded) return {-1, false};
  return {case_index_[static_cast<std::size_t>(r.index)], r.ok};
}

}  // namespace peldor::base
