// For tests: a gate that code under test (a handler, a fake peer) waits at until the test opens
// it. Once open it stays open. Safe from any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace peldor::testing {

class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace peldor::testing
