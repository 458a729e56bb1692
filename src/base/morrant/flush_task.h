// The flush task a sender owns: calls its flush every interval on a clock, from a thread of its
// own, between Start and Stop. The flush is given the task's context, which Stop ends, so a
// flush waiting on a peer ends with it. Start and Stop are safe from any thread; Stop waits for
// the thread, so it must not be called from the flush itself.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "base/clock/clock.h"
#include "base/sync/context.h"

namespace peldor::base::morrant {

class FlushTask {
 public:
  FlushTask(Duration interval, Clock& clock, std::function<void(const Context&)> flush)
      : interval_(interval), clock_(clock), flush_(std::move(flush)) {}
  ~FlushTask() { Stop(); }
  FlushTask(const FlushTask&) = delete;
  FlushTask& operator=(const FlushTask&) = delete;

  // Does nothing while the task runs.
  void Start();
  // Ends the task and waits for it; does nothing when it is not running.
  void Stop();

 private:
  const Duration interval_;
  Clock& clock_;
  const std::function<void(const Context&)> flush_;
  std::mutex mu_;
  CancelFunc cancel_;
  std::jthread thread_;
};

}  // namespace peldor::base::morrant
