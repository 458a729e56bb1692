#include "torvane/dal25/progress/sink_tasks.h"

namespace peldor::torvane::dal25::progress {

SinkTasks::~SinkTasks() {
  std::vector<std::jthread> tasks;
  {
    std::lock_guard lock(mu_);
    for (const ReportQueue& queue : queues_) queue.Close();
    tasks = std::move(tasks_);
  }
  // Joined outside the lock: a task never takes it, but a late Start must not wait on a join.
  tasks.clear();
}

ReportQueue SinkTasks::Start(std::function<void(ReportQueue)> serve) {
  ReportQueue queue;
  std::lock_guard lock(mu_);
  queues_.push_back(queue);
  tasks_.emplace_back([serve = std::move(serve), queue] { serve(queue); });
  return queue;
}

}  // namespace peldor::torvane::dal25::progress
