/*
 * Exercises both clocks through AfterFunc and the handles it returns. With the fake clock the
 * callbacks run inside Advance on the test's own thread, so results can be read right after it
 * without locking. The system clock rings on its timer thread, so that test waits on a condition
 * variable instead. The last test covers conversion to and from Unix time.
 */
#include "base/clock/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

TEST(FakeClockTest, AlarmsRingInTimeOrderAtTheirOwnTime) {
  FakeClock clock;
  Time start = clock.Now();
  std::vector<std::pair<int, Time>> rang;
  // Set out of order on purpose: 3, 1 and 2 seconds must ring as 1, 2 and 3.
  clock.AfterFunc(3s, [&] { rang.emplace_back(3, clock.Now()); });
  clock.AfterFunc(1s, [&] { rang.emplace_back(1, clock.Now()); });
  clock.AfterFunc(2s, [&] { rang.emplace_back(2, clock.Now()); });
  clock.AfterFunc(10s, [&] { rang.emplace_back(10, clock.Now()); });
  EXPECT_EQ(clock.PendingAlarms(), 4u);
  clock.Advance(5s);
  ASSERT_EQ(rang.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rang[i].first, i + 1);
    EXPECT_EQ(rang[i].second, start + std::chrono::seconds(i + 1));
  }
  EXPECT_EQ(clock.Now(), start + 5s);
  EXPECT_EQ(clock.PendingAlarms(), 1u);
}

TEST(FakeClockTest, AlarmSetWhileRingingRingsInTheSameAdvance) {
  FakeClock clock;
  int rings = 0;
  // Sets itself again from inside the callback, which would deadlock if the clock rang alarms with
  // its mutex held. The rings come at 1, 2 and 3 seconds, all within the one Advance of 10.
  std::function<void()> again = [&] {
    if (++rings < 3) clock.AfterFunc(1s, again);
  };
  clock.AfterFunc(1s, again);
  clock.Advance(10s);
  EXPECT_EQ(rings, 3);
}

TEST(FakeClockTest, StopAndZeroDelay) {
  FakeClock clock;
  int rings = 0;
  auto stopped = clock.AfterFunc(1s, [&] { ++rings; });
  auto immediate = clock.AfterFunc(0s, [&] { ++rings; });
  EXPECT_EQ(rings, 0);  // never inside AfterFunc
  EXPECT_TRUE(stopped->Stop());
  EXPECT_FALSE(stopped->Stop());
  // No time passes, yet the zero-delay alarm is due and rings; the stopped one does not.
  clock.Advance(0s);
  EXPECT_EQ(rings, 1);
  EXPECT_FALSE(immediate->Stop());
  clock.Advance(1h);
  EXPECT_EQ(rings, 1);
}

TEST(FakeClockTest, LongestDelayWaitsForever) {
  FakeClock clock;
  int rings = 0;
  // The deadline is held at the clock's last instant, which a century's advance does not reach, so
  // the alarm stays pending.
  auto never = clock.AfterFunc(Duration::max(), [&] { ++rings; });
  clock.Advance(24h * 365 * 100);
  EXPECT_EQ(rings, 0);
  EXPECT_EQ(clock.PendingAlarms(), 1u);
  EXPECT_TRUE(never->Stop());
}

TEST(FakeClockTest, SetNeverMovesBackwards) {
  FakeClock clock;
  Time start = clock.Now();
  clock.Set(start - 1h);
  EXPECT_EQ(clock.Now(), start);
  clock.Set(start + 1h);
  EXPECT_EQ(clock.Now(), start + 1h);
}

TEST(FakeClockTest, AdvanceWakesASleeper) {
  FakeClock clock;
  std::mutex mu;
  std::condition_variable cv;
  bool woken = false;
  std::jthread sleeper([&] {
    clock.AfterFunc(1min, [&] {
      std::lock_guard lock(mu);
      woken = true;
      cv.notify_all();
    });
    std::unique_lock lock(mu);
    // The predicate also covers an alarm that rings before the sleeper gets here: woken is already
    // true and the wait returns at once.
    cv.wait(lock, [&] { return woken; });
  });
  // Without this wait, Advance could run before the alarm is set; the alarm would then be due a
  // minute after the new time, and join would hang.
  clock.BlockUntilPending(1);
  clock.Advance(1min);
  sleeper.join();
  EXPECT_TRUE(woken);
}

TEST(FakeClockTest, AlarmOutlivingItsClockStopsQuietly) {
  std::shared_ptr<Alarm> alarm;
  {
    FakeClock clock;
    alarm = clock.AfterFunc(1s, [] {});
  }
  // The clock's state is gone, so the handle's weak reference is empty and Stop returns false.
  EXPECT_FALSE(alarm->Stop());
}

TEST(SystemClockTest, AlarmsRingAndStop) {
  Clock& clock = SystemClock();
  std::mutex mu;
  std::condition_variable cv;
  bool rang = false;
  clock.AfterFunc(1ms, [&] {
    std::lock_guard lock(mu);
    rang = true;
    cv.notify_all();
  });
  auto stopped = clock.AfterFunc(1h, [] { ADD_FAILURE() << "a stopped alarm rang"; });
  EXPECT_TRUE(stopped->Stop());
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return rang; });
}

TEST(SystemClockTest, LongestDelayWaitsUntilStopped) {
  std::atomic<int> rings{0};
  auto never = SystemClock().AfterFunc(Duration::max(), [&] { ++rings; });
  // Stopping before the test ends matters, as the callback refers to the local counter.
  EXPECT_TRUE(never->Stop());
  EXPECT_EQ(rings.load(), 0);
}

TEST(UnixTimeTest, RoundTrips) {
  struct Case {
    int64_t seconds;
    int64_t nanos;
  } cases[] = {{0, 0}, {1714566896, 123456789}, {-1, 999999999}, {4102444800, 1}};
  // The pair {-1, 999999999} is one nanosecond before the epoch: nanoseconds -1000000000 +
  // 999999999 = -1, and the seconds round down to -1.
  for (const Case& c : cases) {
    Time t = FromUnix(c.seconds, c.nanos);
    EXPECT_EQ(UnixSeconds(t), c.seconds);
    EXPECT_EQ(UnixNanos(t), c.seconds * 1000000000 + c.nanos);
  }
  EXPECT_EQ(UnixSeconds(FromUnix(0, -1)), -1);  // floors before the epoch
}

}  // namespace
}  // namespace peldor::base
