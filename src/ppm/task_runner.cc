#include "ppm/task_runner.h"

#include <utility>

namespace peldor::ppm {

taskRunner::~taskRunner() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void taskRunner::run(std::move_only_function<void()> task) {
  std::lock_guard lock(mu_);
  pending_.push_back(std::move(task));
  if (idle_ >= pending_.size()) {
    cv_.notify_one();
  } else {
    threads_.emplace_back([this] { work(); });
  }
}

void taskRunner::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (pending_.empty()) {
      if (stopping_) return;
      ++idle_;
      cv_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      --idle_;
      continue;
    }
    std::move_only_function<void()> task = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace peldor::ppm
