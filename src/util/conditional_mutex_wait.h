// A gate around one critical section: one holder at a time, others either skip at once
// (EnterIfAvailable) or wait their turn (WaitUntilAvailable). A critical function is told of
// every change: it is called with true when the gate is taken and with false when it is
// released, each time under the gate's mutex, so it must be short and must not use the gate.
//
// Safe for use by many threads. A release function keeps the gate alive and frees it once:
// calling it again does nothing, so a stray second release cannot free another holder's gate.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/clock/clock.h"

namespace peldor::util {

class ConditionalMutexWait : public std::enable_shared_from_this<ConditionalMutexWait> {
 public:
  using CriticalFunc = std::function<void(bool taken)>;
  using ReleaseFunc = std::function<void()>;

  struct Entered {
    bool taken = false;
    ReleaseFunc release;  // does nothing when the gate was not taken
  };
  struct Waited {
    ReleaseFunc release;
    base::Duration waited{};
  };

  // Never waits: takes the gate when it is free.
  Entered EnterIfAvailable();
  // Waits until the gate is free, takes it and says how long that took.
  Waited WaitUntilAvailable();

 private:
  friend std::shared_ptr<ConditionalMutexWait> NewConditionalMutexWait(CriticalFunc fn);
  explicit ConditionalMutexWait(CriticalFunc fn) : fn_(std::move(fn)) {}

  ReleaseFunc MakeRelease();
  void release();

  std::mutex mu_;
  std::condition_variable cond_;
  bool flag_ = false;  // the section is taken
  CriticalFunc fn_;
};

// A free gate around `fn`.
std::shared_ptr<ConditionalMutexWait> NewConditionalMutexWait(
    ConditionalMutexWait::CriticalFunc fn);

// A critical function that does nothing, for gates that only need the mutual exclusion.
void NoopCriticalFunc(bool taken);

}  // namespace peldor::util
