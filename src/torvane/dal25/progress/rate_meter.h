// The rate meter of a progress reader: a sink that keeps the reader's reports of the last
// second and sets the reader's rate to the bytes between the oldest and the newest of them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "base/clock/clock.h"
#include "torvane/dal25/progress/reader_report.h"
#include "torvane/dal25/progress/report.h"

namespace peldor::torvane::dal25::progress {

// The positions of the reports of the last second, oldest first. Not safe for concurrent use.
class RateWindow {
 public:
  void Add(std::int64_t pos, base::Time at) { held_.push_back({pos, at}); }
  // Forgets the reports that are one second old or older at `now`.
  void Expire(base::Time now);
  // The newest position held minus the oldest one; 0 when none is held.
  std::uint64_t Rate() const;
  // When the oldest report held becomes one second old; none when none is held.
  std::optional<base::Time> NextExpiry() const;

 private:
  struct Mark {
    std::int64_t pos;
    base::Time at;
  };
  std::deque<Mark> held_;
};

// A sink whose Sink starts a task that feeds the reader reports it receives into a RateWindow
// on `clock`, stores the window's rate in `rate` after every report and every expiry, and ends
// when the queue is closed. Reports of other kinds are ignored. The meter owns its tasks:
// destroying it closes its queues and waits for them. `clock` must outlive it.
std::shared_ptr<Sinker> NewRateMeter(SharedRate rate, base::Clock& clock);

}  // namespace peldor::torvane::dal25::progress
