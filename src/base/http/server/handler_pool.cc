#include "base/http/server/handler_pool.h"

#include <algorithm>

namespace peldor::base::http {

HandlerPool::HandlerPool(int max_threads)
    : max_threads_(static_cast<std::size_t>(std::max(1, max_threads))) {}

HandlerPool::~HandlerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  // No task is submitted any more, so the list of threads no longer changes.
  for (std::thread& t : threads_) t.join();
}

void HandlerPool::Submit(std::move_only_function<void()> task) {
  std::lock_guard lock(mu_);
  tasks_.push_back(std::move(task));
  if (tasks_.size() > idle_ && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { Work(); });
  } else {
    wake_.notify_one();
  }
}

void HandlerPool::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [&] { return !tasks_.empty() || stopping_; });
    --idle_;
    if (tasks_.empty()) return;
    std::move_only_function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace peldor::base::http
