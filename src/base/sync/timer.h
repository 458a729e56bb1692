// Timers and tickers on a base::Clock, with the semantics of Go's time.Timer and time.Ticker,
// so that FakeClock drives them in tests. Their channel C() joins a Select as a receive case.
//
// Timer and Ticker own their pending alarm: destroying one stops it. The clock must outlive
// them. Their members are safe to call from several threads at once; the channel handle may
// outlive them.
#pragma once

#include <memory>

#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"

namespace peldor::base {

// Delivers the time once, `d` after it was started, on C() (capacity 1).
class Timer {
 public:
  explicit Timer(Duration d, Clock& clock = SystemClock());
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  const Chan<Time>& C() const { return ch_; }

  // Stops the timer. True when this prevented the delivery: the timer was pending, or its time
  // was still in the channel unreceived (it is removed, so no stale time is received later).
  bool Stop();
  // Stops the timer and starts it again for `d`. Returns what Stop would have returned.
  bool Reset(Duration d);

 private:
  struct State;
  Chan<Time> ch_;
  std::shared_ptr<State> state_;
};

// Delivers the time every `period` on C(): tick n is due n periods after the start, however
// late the alarms of earlier ticks rang, and a tick whose time passed while an alarm was late is
// skipped, not made up. C() holds one tick: a tick that finds the previous one still unreceived
// is dropped, so a slow receiver sees fewer ticks, never a backlog. The periods are measured on
// the clock's Monotonic(), not on its wall time: a wall clock set back or forth moves no tick.
class Ticker {
 public:
  // A `period` that is not positive is a bug: throws Panic (here and in Reset).
  explicit Ticker(Duration period, Clock& clock = SystemClock());
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  const Chan<Time>& C() const { return ch_; }

  // Stops the ticks. A tick already in the channel stays there.
  void Stop();
  // Stops, then ticks every `period` from now on.
  void Reset(Duration period);

 private:
  struct State;
  Chan<Time> ch_;
  std::shared_ptr<State> state_;
};

// A channel that receives the time once, after `d`.
Chan<Time> After(Duration d, Clock& clock = SystemClock());

// Waits `d` on `clock`. False when `ctx` ended first.
bool Sleep(const Context& ctx, Duration d, Clock& clock = SystemClock());

}  // namespace peldor::base
