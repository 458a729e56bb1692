// The pause before the engine asks the system again for what it refused for want of resources (a
// descriptor to accept a connection with, a thread to take over a lane): short at first, twice as
// long each time the shortage lasts, up to a second, and short again once the system gives. Asking
// again at once would only add to the load of a host that is already short. Internal to the
// engine; used by one thread at a time.
#pragma once

#include <algorithm>
#include <chrono>

#include "base/clock/clock.h"

namespace peldor::base::http::engine {

class RetryPause {
 public:
  static constexpr Duration kFirst = std::chrono::milliseconds(5);
  static constexpr Duration kLongest = std::chrono::seconds(1);

  // After a refusal: how long to wait before asking again.
  Duration Next() {
    const Duration pause = pause_;
    pause_ = std::min<Duration>(pause_ * 2, kLongest);
    return pause;
  }
  // The system gave what was asked: the next refusal is waited out briefly again.
  void Reset() { pause_ = kFirst; }

 private:
  Duration pause_ = kFirst;
};

}  // namespace peldor::base::http::engine
