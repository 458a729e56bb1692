#include "base/http/server/handler_pool.h"

#include <algorithm>

namespace peldor::base::http {

HandlerPool::HandlerPool(int max_threads)
    : max_threads_(static_cast<std::size_t>(std::max(1, max_threads))) {}

HandlerPool::~HandlerPool() {
  std::vector<Worker*> idle;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    idle.swap(idle_);
  }
  for (Worker* w : idle) Wake(w, nullptr);
  // No task is submitted any more, so the list of workers no longer changes.
  for (auto& w : workers_) w->thread.join();
}

void HandlerPool::Submit(Task* task) {
  Worker* woken = nullptr;
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      woken = idle_.back();
      idle_.pop_back();
    } else if (workers_.size() < max_threads_) {
      auto& w = workers_.emplace_back(std::make_unique<Worker>());
      w->task = task;
      w->thread = std::thread([this, self = w.get()] { Work(self); });
    } else {
      queue_.push_back(task);
    }
  }
  if (woken != nullptr) Wake(woken, task);
}

void HandlerPool::Wake(Worker* w, Task* task) {
  {
    std::lock_guard lock(w->mu);
    w->task = task;
    w->woken = true;
  }
  w->wake.notify_one();
}

void HandlerPool::Work(Worker* self) {
  Task* task;
  {
    std::lock_guard lock(mu_);
    task = self->task;
  }
  while (task != nullptr) {
    task->Run();
    {
      std::lock_guard lock(mu_);
      if (!queue_.empty()) {
        task = queue_.front();
        queue_.pop_front();
        continue;
      }
      if (stopping_) return;
      idle_.push_back(self);
    }
    std::unique_lock lock(self->mu);
    self->wake.wait(lock, [self] { return self->woken; });
    self->woken = false;
    task = self->task;
  }
}

}  // namespace peldor::base::http
