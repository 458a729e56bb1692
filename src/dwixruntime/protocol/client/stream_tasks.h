// StreamTasks: the threads that feed the result streams of one protocol's streamed replies. A
// task runs until its stream ends; finished ones are joined when the next starts, and the
// destructor ends Lifetime() and joins every task, so no thread outlives what it uses.
//
// Safe to use from several threads at once; the destructor must not run on one of its tasks.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/sync/context.h"

namespace peldor::dwixruntime::protocol::client {

class StreamTasks {
 public:
  StreamTasks();
  ~StreamTasks();
  StreamTasks(const StreamTasks&) = delete;
  StreamTasks& operator=(const StreamTasks&) = delete;

  // Ends when the owner goes: a task stops waiting on its caller then.
  const base::Context& Lifetime() const { return lifetime_; }
  void Start(std::move_only_function<void()> body);

 private:
  struct Task {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  base::Context lifetime_;
  base::CancelFunc end_;
  std::mutex mu_;
  std::list<Task> tasks_;
};

}  // namespace peldor::dwixruntime::protocol::client
