// For tests: decides, call by call, whether a decorated store's operation goes on, fails or
// waits. A decorator asks Pass(operation name) before each call:
//
//   gate.Fail("UpdateEndpointSpec", base::Error::New("cache down"));  // the next call fails
//   gate.Hold("SelectCounters");            // every call waits until the test lets it go
//   ... start the call on another thread ...
//   EXPECT_EQ(gate.NextEntered(), "SelectCounters");
//   gate.Release("SelectCounters");         // one waiting call goes on
//
// Threads: every member is safe from any thread; Pass blocks its caller while the call is held.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::dataaccesstest {

class CallGate {
 public:
  // The next `times` calls of `op` fail with `err` without reaching the store.
  void Fail(const std::string& op, base::Error err, int times = 1) {
    std::lock_guard lock(mu_);
    ops_[op].failures = times;
    ops_[op].failWith = std::move(err);
  }
  // From now on every call of `op` announces itself and waits for a Release.
  void Hold(const std::string& op) {
    std::lock_guard lock(mu_);
    ops_[op].held = true;
  }
  // Lets one held call of `op` (the one waiting now, or the next to come) go on.
  void Release(const std::string& op) {
    std::lock_guard lock(mu_);
    ++ops_[op].permits;
    cv_.notify_all();
  }
  // Stops holding `op` and lets every call of it waiting now go on.
  void Open(const std::string& op) {
    std::lock_guard lock(mu_);
    ops_[op].held = false;
    cv_.notify_all();
  }
  // Waits for the next held call to arrive and names it.
  std::string NextEntered() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !entered_.empty(); });
    std::string op = std::move(entered_.front());
    entered_.pop_front();
    return op;
  }
  // How many calls of `op` have passed the gate or failed at it.
  int Calls(const std::string& op) {
    std::lock_guard lock(mu_);
    return ops_[op].calls;
  }

  // For the decorator: waits while `op` is held, then answers the error to fail the call with
  // (none: call the store).
  base::Error Pass(std::string_view name) {
    std::unique_lock lock(mu_);
    opState& op = ops_[std::string(name)];
    ++op.calls;
    if (op.held) {
      entered_.emplace_back(name);
      cv_.notify_all();
      cv_.wait(lock, [&] { return op.permits > 0 || !op.held; });
      if (op.permits > 0) --op.permits;
    }
    if (op.failures > 0) {
      --op.failures;
      return op.failWith;
    }
    return {};
  }

 private:
  struct opState {
    bool held = false;
    int permits = 0;
    int failures = 0;
    int calls = 0;
    base::Error failWith;
  };

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, opState> ops_;
  std::deque<std::string> entered_;
};

}  // namespace peldor::dataaccesstest
