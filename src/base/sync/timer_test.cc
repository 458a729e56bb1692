/*
 * Drives timers, tickers and sleeps mostly through a FakeClock, so that due times can be compared
 * exactly and without real waiting. A test moves the clock, the alarms that fall due put a time
 * into the channel of capacity 1, and TryRecv shows whether one arrived and which. Where another
 * thread sleeps, the test first waits until its alarm is pending and only then advances or
 * cancels.
 */
#include "base/sync/timer.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/errors/panic.h"
#include "testing/late_clock.h"

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

TEST(TimerTest, FiresOnceWhenItsTimeComes) {
  FakeClock clock;
  Time start = clock.Now();
  Timer timer(10s, clock);
  clock.Advance(9s);
  EXPECT_EQ(timer.C().TryRecv(), std::nullopt);
  clock.Advance(5s);
  // The clock has moved on to 14s, but the delivered time is 10s: an alarm that rings during
  // Advance reads its own due time from Now().
  EXPECT_EQ(timer.C().TryRecv(), start + 10s);
  clock.Advance(1h);
  EXPECT_EQ(timer.C().TryRecv(), std::nullopt);
  EXPECT_FALSE(timer.Stop());
}

// The timer is set for 2s, so advancing 1s leaves it pending and 5s fires it. Stop reports true
// for a pending timer or an unreceived time, and false only once the time has been taken.
TEST(TimerTest, StopAndReset) {
  FakeClock clock;
  struct Case {
    const char* name;
    Duration advance_before_stop;
    bool receive_before_stop;
    bool stop_result;
  } cases[] = {
      {"pending", 1s, false, true},
      {"fired, unreceived", 5s, false, true},
      {"fired and received", 5s, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timer timer(2s, clock);
    clock.Advance(c.advance_before_stop);
    if (c.receive_before_stop) {
      ASSERT_TRUE(timer.C().TryRecv().has_value());
    }
    EXPECT_EQ(timer.Stop(), c.stop_result);
    clock.Advance(1h);
    // No stale time is left behind after Stop.
    EXPECT_EQ(timer.C().TryRecv(), std::nullopt);

    Time restart = clock.Now();
    // Stop has already cleared the pending state and the channel, so Reset finds nothing to
    // prevent and returns false in all three cases.
    EXPECT_FALSE(timer.Reset(3s));
    clock.Advance(3s);
    EXPECT_EQ(timer.C().TryRecv(), restart + 3s);
  }
}

TEST(TimerTest, ResetOfAPendingTimerMovesIt) {
  FakeClock clock;
  Timer timer(2s, clock);
  clock.Advance(1s);
  // The new due time is 1s + 5s = 6s, so nothing has arrived at 5s although the first due time,
  // 2s, has passed.
  EXPECT_TRUE(timer.Reset(5s));
  clock.Advance(4s);
  EXPECT_EQ(timer.C().TryRecv(), std::nullopt);
  clock.Advance(1s);
  EXPECT_TRUE(timer.C().TryRecv().has_value());
}

TEST(TimerTest, DestroyedTimerReleasesItsAlarm) {
  FakeClock clock;
  // The returned handle keeps the channel usable after the timer is destroyed, which lets the test
  // see that no time is delivered later.
  Chan<Time> ch = [&] {
    Timer timer(1s, clock);
    return timer.C();
  }();
  EXPECT_EQ(clock.PendingAlarms(), 0u);
  clock.Advance(2s);
  EXPECT_EQ(ch.TryRecv(), std::nullopt);
}

TEST(TickerTest, KeepsOnePendingTickAndDropsTheRest) {
  FakeClock clock;
  Time start = clock.Now();
  Ticker ticker(1s, clock);
  clock.Advance(5s);
  EXPECT_EQ(ticker.C().Len(), 1u);
  EXPECT_EQ(ticker.C().TryRecv(), start + 1s);  // the first tick waited; later ones were dropped
  EXPECT_EQ(ticker.C().TryRecv(), std::nullopt);
  clock.Advance(1s);
  // Ticks 2 to 5 found the channel full and were dropped, but each still moved the due time on, so
  // the next one is tick 6.
  EXPECT_EQ(ticker.C().TryRecv(), start + 6s);
}

TEST(TickerTest, StopAndReset) {
  FakeClock clock;
  Ticker ticker(1s, clock);
  clock.Advance(1s);
  ticker.Stop();
  EXPECT_EQ(ticker.C().TryRecv(), clock.Now());  // a delivered tick stays
  clock.Advance(10s);
  EXPECT_EQ(ticker.C().TryRecv(), std::nullopt);

  Time restart = clock.Now();
  // Reset counts from the current time, not from the earlier ticks, so the new ticks fall 3s and
  // 6s after `restart`.
  ticker.Reset(3s);
  clock.Advance(2s);
  EXPECT_EQ(ticker.C().TryRecv(), std::nullopt);
  clock.Advance(1s);
  EXPECT_EQ(ticker.C().TryRecv(), restart + 3s);
  clock.Advance(3s);
  EXPECT_EQ(ticker.C().TryRecv(), restart + 6s);
}

TEST(TickerTest, TickNIsDueNPeriodsAfterTheStartHoweverLateTheAlarmsBeforeRang) {
  FakeClock time;
  testing::LateClock clock(time);
  const Time start = clock.Now();
  Ticker ticker(1s, clock);
  // The alarms of ticks 2, 3 and 4, set as ticks 1, 2 and 3 ring, ring late.
  clock.Delay({300ms, 900ms, 1500ms});
  const Time expected[] = {
      start + 1s,          start + 2s + 300ms, start + 3s + 900ms,
      start + 4s + 1500ms,  // past tick 5's time: tick 5 is skipped
      start + 6s,          start + 7s,         start + 8s,
  };
  // Tick 4 rings at 5.5s. Its successor would be due at 5s, which has passed, so the due time
  // moves on by (0.5s / 1s) * 1s + 1s, with the division rounding down to 0, and becomes 6s. From
  // there the ticks are back on whole seconds.
  for (const Time& tick : expected) {
    time.Set(clock.LastRing());
    EXPECT_EQ(ticker.C().TryRecv(), tick);
  }
}

// A clock whose wall time an operator sets back or forth: its alarms run on `steady`, its Now()
// is steady's shifted by every step so far.
class SteppedWallClock final : public Clock {
 public:
  explicit SteppedWallClock(FakeClock& steady) : steady_(steady) {}
  Time Now() const override { return steady_.Now() + step_; }
  Duration Monotonic() const override { return steady_.Monotonic(); }
  std::shared_ptr<Alarm> AfterFunc(Duration d, std::function<void()> fn) override {
    return steady_.AfterFunc(d, std::move(fn));
  }
  // Changes only what Now() reads from here on; alarms already set on `steady_` keep their due
  // times.
  void Step(Duration d) { step_ += d; }

 private:
  FakeClock& steady_;
  Duration step_{0};
};

TEST(TickerTest, AWallClockSetBackOrForthMovesNoTick) {
  FakeClock steady;
  SteppedWallClock clock(steady);
  Ticker ticker(1s, clock);
  steady.Advance(1s);
  EXPECT_EQ(ticker.C().TryRecv(), clock.Now());
  clock.Step(-1h);
  for (int i = 0; i < 3; ++i) {
    steady.Advance(1s);
    EXPECT_EQ(ticker.C().TryRecv(), clock.Now()) << i;  // on time, showing the earlier wall time
  }
  clock.Step(2h);
  // Half a period after the last tick nothing is due, whatever the wall clock shows; the other
  // half brings the next tick.
  steady.Advance(500ms);
  EXPECT_EQ(ticker.C().TryRecv(), std::nullopt);  // no burst for the hour skipped
  steady.Advance(500ms);
  EXPECT_EQ(ticker.C().TryRecv(), clock.Now());
}

TEST(TickerTest, NonPositivePeriodPanics) {
  FakeClock clock;
  // The constructor and Reset both go through State::Start, which checks the period before it sets
  // an alarm.
  EXPECT_THROW(Ticker(0s, clock), Panic);
  Ticker ticker(1s, clock);
  EXPECT_THROW(ticker.Reset(-1s), Panic);
}

TEST(TickerTest, TicksOnTheSystemClock) {
  Ticker ticker(1ms);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ticker.C().Recv(Context::Background()).ok());
}

TEST(SleepTest, AdvanceWakesSleepers) {
  FakeClock clock;
  std::vector<std::jthread> sleepers;
  std::atomic<int> woken{0};
  for (int i = 0; i < 3; ++i) {
    sleepers.emplace_back([&] {
      EXPECT_TRUE(Sleep(Context::Background(), 1min, clock));
      ++woken;
    });
  }
  // All three alarms must be set before the advance: a sleeper that started after it would wait
  // for another minute that never comes.
  clock.BlockUntilPending(3);
  clock.Advance(1min);
  for (auto& t : sleepers) t.join();
  EXPECT_EQ(woken.load(), 3);
}

TEST(SleepTest, EndedContextCutsTheSleepShort) {
  FakeClock clock;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([&] {
    // Waiting for the alarm makes the cancel interrupt a sleep in progress, not one refused at its
    // start.
    clock.BlockUntilPending(1);
    cancel();
  });
  EXPECT_FALSE(Sleep(ctx, 1h, clock));
  // Sleep tests the context before the duration, so an ended context gives false even for 0s,
  // while a live one gives true at once.
  EXPECT_FALSE(Sleep(ctx, 0s, clock));
  EXPECT_TRUE(Sleep(Context::Background(), 0s, clock));
}

TEST(AfterTest, DeliversTheTimeOnce) {
  FakeClock clock;
  // The channel has room for one time, so the delivery needs no waiting receiver and stays there
  // until it is read.
  Chan<Time> ch = After(2s, clock);
  clock.Advance(2s);
  EXPECT_EQ(ch.TryRecv(), clock.Now());
  EXPECT_EQ(ch.TryRecv(), std::nullopt);
}

}  // namespace
}  // namespace peldor::base
