// The tasks of a sink that relays or reads its reports itself (the tee, the rate meter): each
// call of Sink makes a queue and a task that serves it. The tasks are owned here and joined
// when this goes away, after their queues are closed.
//
// Start may be called from several threads at once.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "torvane/dal25/progress/report.h"

namespace peldor::torvane::dal25::progress {

class SinkTasks {
 public:
  SinkTasks() = default;
  // Closes every queue made here, then waits for each task to end.
  ~SinkTasks();
  SinkTasks(const SinkTasks&) = delete;
  SinkTasks& operator=(const SinkTasks&) = delete;

  // A new queue, served by a new task that runs `serve` on it.
  ReportQueue Start(std::function<void(ReportQueue)> serve);

 private:
  std::mutex mu_;
  std::vector<ReportQueue> queues_;
  std::vector<std::jthread> tasks_;
};

}  // namespace peldor::torvane::dal25::progress
