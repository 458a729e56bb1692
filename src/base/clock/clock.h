// Time for everything that reads the time or waits. Components take a Clock in their
// configuration so that tests drive time with FakeClock instead of sleeping.
//
// Both clocks are safe to use from several threads. Alarm callbacks run on a thread the clock
// owns (the system clock's timer thread, or the thread calling FakeClock::Advance) and must be
// short: hand work over, never block.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace peldor::base {

using Duration = std::chrono::nanoseconds;
// Wall-clock time with nanoseconds, as the stores and the API exchange it.
using Time = std::chrono::sys_time<Duration>;

// A pending call made by Clock::AfterFunc.
class Alarm {
 public:
  virtual ~Alarm() = default;
  // Stops the call. True when it had not run yet (and now never will).
  virtual bool Stop() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() const = 0;
  // The time on the line the alarms follow, from an origin of the clock's own: unlike Now(), it
  // never moves but forward with the passing time, so periods measured on it keep their length
  // when the wall clock is set.
  virtual Duration Monotonic() const = 0;
  // Calls `fn` once, when `d` has passed (at once for d <= 0, but never on the calling thread).
  // A delay beyond the clock's last instant, such as Duration::max(), waits until Stop.
  virtual std::shared_ptr<Alarm> AfterFunc(Duration d, std::function<void()> fn) = 0;
};

// The process-wide real clock. Its periods follow the monotonic clock, so a change of the wall
// clock moves Now() but not when alarms ring.
Clock& SystemClock();

// A clock that moves only when told. Alarms ring, in time order, inside Advance and Set, with
// Now() showing each alarm's own time while it rings; an alarm set for d <= 0 rings at the next
// Advance or Set (Advance(0) included), never inside AfterFunc.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Time start = Time(std::chrono::seconds(1714566896)));  // 2024-05-01T12:34:56Z
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  Time Now() const override;
  // Now() since the Unix epoch: the fake time is the alarms' line.
  Duration Monotonic() const override;
  std::shared_ptr<Alarm> AfterFunc(Duration d, std::function<void()> fn) override;

  // Moves the time forward by `d`, ringing every alarm that falls due.
  void Advance(Duration d);
  // Moves the time to `t` (never backwards), ringing every alarm that falls due.
  void Set(Time t);
  // The number of alarms waiting to ring.
  std::size_t PendingAlarms() const;
  // Blocks until at least `n` alarms are waiting: lets a test wait until the code under test
  // has started its sleep or timer before it advances the time.
  void BlockUntilPending(std::size_t n) const;
  // Blocks until at most `n` alarms are waiting: lets a test wait until the code under test has
  // stopped or rung the alarms of a step before it moves the time again.
  void BlockUntilPendingAtMost(std::size_t n) const;

 private:
  struct State;
  class Handle;
  std::shared_ptr<State> state_;
};

// Unix seconds and nanoseconds of a Time, and back.
int64_t UnixSeconds(Time t);
int64_t UnixNanos(Time t);
Time FromUnix(int64_t seconds, int64_t nanos = 0);

}  // namespace peldor::base
