/*
 * Runs delayed calls from a queue sorted by deadline, in two forms: a real clock whose own thread
 * waits for the earliest deadline, and a fake one whose queue is worked off by whoever moves its
 * time. In both, the queue and the caller's handle share an AlarmEntry, and its done flag, changed
 * under the clock's mutex, settles whether ringing or Stop came first. Stop leaves the entry
 * queued, and the ringing loop discards it on reaching it. Callbacks run with the mutex released,
 * so they may set or stop alarms themselves.
 */
#include "base/clock/clock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace peldor::base {
namespace {

// `from` + `d`, held at the clock's last instant instead of overflowing: a delay of
// Duration::max() means "never".
template <class TimePoint>
TimePoint SaturatingAdd(TimePoint from, Duration d) {
  // Compares with the room left instead of adding first, since the sum itself could overflow.
  const auto room = TimePoint::max() - from;
  if (d >= room) return TimePoint::max();
  return from + std::chrono::duration_cast<typename TimePoint::duration>(d);
}

// One entry of an alarm queue, shared by the queue and the caller's handle.
struct AlarmEntry {
  // Emptied by Stop or moved out for ringing, in both cases together with setting done.
  std::function<void()> fn;
  bool done = false;  // rang or stopped; guarded by the owning clock's mutex
};

// The system clock's timer thread: a queue ordered by monotonic deadline.
class SystemClockImpl final : public Clock {
 public:
  SystemClockImpl() : thread_([this] { Run(); }) {}

  Time Now() const override {
    return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
  }

  Duration Monotonic() const override {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
  }

  std::shared_ptr<Alarm> AfterFunc(Duration d, std::function<void()> fn) override {
    auto entry = std::make_shared<AlarmEntry>();
    entry->fn = std::move(fn);
    {
      std::lock_guard lock(mu_);
      // A negative delay counts as zero, so the alarm is due at once and rings on the timer
      // thread.
      queue_.emplace(SaturatingAdd(std::chrono::steady_clock::now(), std::max(d, Duration::zero())),
                     entry);
    }
    // The new alarm may be earlier than the one the thread is waiting for, so it has to look at
    // the queue again.
    cv_.notify_one();
    // Dropping the handle does not cancel the call, because the queue holds its own reference to
    // the entry.
    return std::make_shared<Handle>(this, entry);
  }

 private:
  class Handle final : public Alarm {
   public:
    Handle(SystemClockImpl* clock, std::shared_ptr<AlarmEntry> entry)
        : clock_(clock), entry_(std::move(entry)) {}
    // Returns false once Run has claimed the entry, even if the callback is still running; it does
    // not wait for the callback to end.
    bool Stop() override {
      std::lock_guard lock(clock_->mu_);
      if (entry_->done) return false;
      entry_->done = true;
      entry_->fn = nullptr;
      return true;
    }

   private:
    SystemClockImpl* clock_;
    std::shared_ptr<AlarmEntry> entry_;
  };

  // After each wait the loop starts over from the front of the queue, which covers spurious
  // wake-ups as well as earlier alarms added meanwhile.
  [[noreturn]] void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = queue_.begin();
      if (first->first > std::chrono::steady_clock::now()) {
        cv_.wait_until(lock, first->first);
        continue;
      }
      std::shared_ptr<AlarmEntry> entry = first->second;
      queue_.erase(first);
      if (entry->done) continue;
      // Claimed before the mutex is released, so a Stop during the callback gets false.
      entry->done = true;
      std::function<void()> fn = std::move(entry->fn);
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<AlarmEntry>> queue_;
  // Declared last: the thread starts in the constructor and uses the mutex, condition and queue at
  // once, so they must exist before it.
  std::thread thread_;
};

}  // namespace

Clock& SystemClock() {
  // Never destroyed: alarms may be pending while the process exits.
  static SystemClockImpl* clock = new SystemClockImpl();
  return *clock;
}

// Owned by the clock; handles refer to it weakly, so an alarm may outlive its clock.
struct FakeClock::State {
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  Time now;
  std::multimap<Time, std::shared_ptr<AlarmEntry>> queue;
  // Entries neither rung nor stopped. The queue's size would not do, because stopped entries stay
  // in it until Set reaches them.
  std::size_t pending = 0;
};

class FakeClock::Handle final : public Alarm {
 public:
  Handle(std::weak_ptr<State> state, std::shared_ptr<AlarmEntry> entry)
      : state_(std::move(state)), entry_(std::move(entry)) {}
  bool Stop() override;

 private:
  std::weak_ptr<State> state_;
  std::shared_ptr<AlarmEntry> entry_;
};

bool FakeClock::Handle::Stop() {
  // Keeps the state alive until the mutex in it has been unlocked.
  auto state = state_.lock();
  if (!state) return false;
  std::lock_guard lock(state->mu);
  if (entry_->done) return false;
  entry_->done = true;
  entry_->fn = nullptr;
  --state->pending;
  state->changed.notify_all();
  return true;
}

FakeClock::FakeClock(Time start) : state_(std::make_shared<State>()) { state_->now = start; }
FakeClock::~FakeClock() = default;

Time FakeClock::Now() const {
  std::lock_guard lock(state_->mu);
  return state_->now;
}

Duration FakeClock::Monotonic() const { return Now().time_since_epoch(); }

std::shared_ptr<Alarm> FakeClock::AfterFunc(Duration d, std::function<void()> fn) {
  auto entry = std::make_shared<AlarmEntry>();
  entry->fn = std::move(fn);
  {
    std::lock_guard lock(state_->mu);
    state_->queue.emplace(SaturatingAdd(state_->now, std::max(d, Duration::zero())), entry);
    ++state_->pending;
  }
  state_->changed.notify_all();
  return std::make_shared<Handle>(state_, entry);
}

void FakeClock::Advance(Duration d) { Set(Now() + d); }

// Rings alarms due at or before `t` on the calling thread. The front is read afresh each time
// round, since a callback may add an alarm that also falls due. Alarms with equal deadlines ring
// in the order they were set.
void FakeClock::Set(Time t) {
  std::unique_lock lock(state_->mu);
  for (;;) {
    auto first = state_->queue.begin();
    if (first == state_->queue.end() || first->first > t) break;
    std::shared_ptr<AlarmEntry> entry = first->second;
    // Time moves to the alarm's deadline before its callback runs, but not back if a callback or
    // another thread has already moved it further.
    if (first->first > state_->now) state_->now = first->first;
    state_->queue.erase(first);
    if (entry->done) continue;
    entry->done = true;
    --state_->pending;
    std::function<void()> fn = std::move(entry->fn);
    lock.unlock();
    fn();
    lock.lock();
  }
  if (t > state_->now) state_->now = t;
  state_->changed.notify_all();
}

std::size_t FakeClock::PendingAlarms() const {
  std::lock_guard lock(state_->mu);
  return state_->pending;
}

void FakeClock::BlockUntilPendingAtMost(std::size_t n) const {
  std::unique_lock lock(state_->mu);
  state_->changed.wait(lock, [&] { return state_->pending <= n; });
}

void FakeClock::BlockUntilPending(std::size_t n) const {
  std::unique_lock lock(state_->mu);
  state_->changed.wait(lock, [&] { return state_->pending >= n; });
}

// Rounds down, so one nanosecond before the epoch is second -1; a plain cast would give 0.
int64_t UnixSeconds(Time t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}
int64_t UnixNanos(Time t) { return t.time_since_epoch().count(); }
Time FromUnix(int64_t seconds, int64_t nanos) {
  return Time(std::chrono::seconds(seconds) + Duration(nanos));
}

}  // namespace peldor::base
