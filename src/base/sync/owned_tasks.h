// OwnedTasks: threads that a component starts one by one (one per stream, say) and owns until
// they end. A task runs until its body returns; finished ones are joined when the next starts,
// and the destructor ends Lifetime() and joins every task, so no thread outlives what it uses.
//
// Safe to use from several threads at once; the destructor must not run on one of its tasks.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/sync/context.h"

namespace peldor::base {

class OwnedTasks {
 public:
  OwnedTasks();
  ~OwnedTasks();
  OwnedTasks(const OwnedTasks&) = delete;
  OwnedTasks& operator=(const OwnedTasks&) = delete;

  // Ends when the owner goes: a task stops waiting on its caller then.
  const Context& Lifetime() const { return lifetime_; }
  void Start(std::move_only_function<void()> body);
  // The tasks whose bodies have not returned yet.
  size_t Running() const;

 private:
  struct Task {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  Context lifetime_;
  CancelFunc end_;
  mutable std::mutex mu_;
  std::list<Task> tasks_;
};

}  // namespace peldor::base
