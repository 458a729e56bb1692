// For tests: a hook that holds every thread calling it until the test releases it, such as a
// dispatcher made to wait before it takes its first batch while the test fills its queue.
// Releasing twice is harmless, and the hook releases itself when it goes, so that no thread is
// left held past the test. Hook() may be called from any thread; Release from the test's.
#pragma once

#include <functional>
#include <future>

namespace peldor::testing {

class HeldHook {
 public:
  HeldHook() : released_(release_.get_future().share()) {}
  ~HeldHook() { Release(); }
  HeldHook(const HeldHook&) = delete;
  HeldHook& operator=(const HeldHook&) = delete;

  std::function<void()> Hook() {
    return [released = released_] { released.wait(); };
  }
  void Release() {
    if (!done_) release_.set_value();
    done_ = true;
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
  bool done_ = false;
};

}  // namespace peldor::testing
