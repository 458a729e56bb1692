// For tests: a clock whose alarms ring late, as a busy machine's do. Its time is a FakeClock's,
// moved by the test; each alarm set for at most `upTo` (a ticker's, not a deadline's) rings the
// lateness given for it after its own time, and the others ring on time.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock/clock.h"

namespace peldor::testing {

class LateClock final : public base::Clock {
 public:
  explicit LateClock(base::FakeClock& time, base::Duration upTo = base::Duration::max())
      : time_(time), upTo_(upTo) {}

  base::Time Now() const override { return time_.Now(); }
  base::Duration Monotonic() const override { return time_.Monotonic(); }

  std::shared_ptr<base::Alarm> AfterFunc(base::Duration d, std::function<void()> fn) override {
    if (d > upTo_) return time_.AfterFunc(d, std::move(fn));
    std::lock_guard lock(mu_);
    base::Duration late{0};
    if (!lateness_.empty()) {
      late = lateness_.front();
      lateness_.pop_front();
    }
    const base::Duration delay = std::max(d, base::Duration::zero()) + late;
    lastRing_ = time_.Now() + delay;
    return time_.AfterFunc(delay, std::move(fn));
  }

  // The lateness of the next alarms set for at most `upTo`, one each in order; the alarms after
  // them ring on time.
  void Delay(const std::vector<base::Duration>& lateness) {
    std::lock_guard lock(mu_);
    lateness_.insert(lateness_.end(), lateness.begin(), lateness.end());
  }

  // When the alarm set last for at most `upTo` rings, lateness included.
  base::Time LastRing() const {
    std::lock_guard lock(mu_);
    return lastRing_;
  }

 private:
  base::FakeClock& time_;
  const base::Duration upTo_;
  mutable std::mutex mu_;
  std::deque<base::Duration> lateness_;  // guarded by mu_
  base::Time lastRing_;                  // guarded by mu_
};

}  // namespace peldor::testing
