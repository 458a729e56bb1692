#include "base/http/server/handler_pool.h"

#include <algorithm>

namespace peldor::base::http {

HandlerPool::HandlerPool(std::chrono::milliseconds idle_exit) : idle_exit_(idle_exit) {}

HandlerPool::~HandlerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& t : threads) t.join();
}

void HandlerPool::Submit(std::function<void()> task) {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    // Threads that ended on their own are joined here, off the hot path of their work.
    for (std::thread::id id : ended_) {
      auto it =
          std::ranges::find_if(threads_, [&](const std::thread& t) { return t.get_id() == id; });
      if (it != threads_.end()) {
        finished.push_back(std::move(*it));
        threads_.erase(it);
      }
    }
    ended_.clear();
    // Every queued task needs a waiting thread of its own, or a new one.
    if (tasks_.size() > static_cast<std::size_t>(idle_)) {
      threads_.emplace_back([this] { Work(); });
    } else {
      wake_.notify_one();
    }
  }
  for (std::thread& t : finished) t.join();
}

void HandlerPool::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (tasks_.empty()) {
      ++idle_;
      wake_.wait_for(lock, idle_exit_, [&] { return !tasks_.empty() || stopping_; });
      --idle_;
      if (tasks_.empty()) {
        if (!stopping_) ended_.push_back(std::this_thread::get_id());
        return;
      }
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace peldor::base::http
