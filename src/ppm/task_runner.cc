/*
 * Passes tasks to worker threads through one queue; mu_ guards the queue, the idle count and both
 * thread lists. run() wakes or starts a worker, and work() takes tasks until the runner stops or
 * the thread has idled too long.
 */
#include "ppm/task_runner.h"

#include <algorithm>
#include <utility>

namespace peldor::ppm {

taskRunner::~taskRunner() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // The lists are read without the lock: once stopping_ is set, the wait in work() reports true,
  // so no worker moves its thread to ended_ any more.
  for (std::thread& t : threads_) t.join();
  for (std::thread& t : ended_) t.join();
}

void taskRunner::run(std::move_only_function<void()> task) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mu_);
    ended.swap(ended_);
    pending_.push_back(std::move(task));
    // The new task is already counted: with one idle thread and an older task still queued, 1 >= 2
    // fails and a thread is started.
    if (idle_ >= pending_.size()) {
      cv_.notify_one();
    } else {
      threads_.emplace_back([this] { work(); });
    }
  }
  for (std::thread& t : ended) t.join();
}

std::size_t taskRunner::threads() {
  std::lock_guard lock(mu_);
  return threads_.size();
}

void taskRunner::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (pending_.empty()) {
      // Looked at only when the queue is empty, so tasks already handed over still run.
      if (stopping_) return;
      ++idle_;
      const bool woken =
          cv_.wait_for(lock, idleLifetime_, [this] { return stopping_ || !pending_.empty(); });
      --idle_;
      if (woken) continue;
      // Idle for its whole lifetime: the thread ends, and whoever comes next joins it.
      auto self = std::find_if(threads_.begin(), threads_.end(), [](const std::thread& t) {
        return t.get_id() == std::this_thread::get_id();
      });
      ended_.push_back(std::move(*self));
      threads_.erase(self);
      return;
    }
    std::move_only_function<void()> task = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace peldor::ppm
