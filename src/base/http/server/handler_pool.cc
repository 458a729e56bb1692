#include "base/http/server/handler_pool.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace peldor::base::http {

HandlerPool::HandlerPool(int max_threads, StartThread start)
    : max_threads_(static_cast<std::size_t>(std::max(1, max_threads))), start_(std::move(start)) {}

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

Error HandlerPool::Submit(Task* task) {
  Worker* woken = nullptr;
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      woken = idle_.back();
      idle_.pop_back();
    } else if (workers_.size() < max_threads_) {
      auto w = std::make_unique<Worker>();
      w->task = task;
      auto body = [this, self = w.get()] { Work(self); };
      try {
        // The new thread reads its task under the lock, so only once it is listed here.
        w->thread = start_ ? start_(body) : std::thread(body);
      } catch (const std::system_error& e) {
        if (workers_.empty()) return Error::New(std::string("cannot start a thread: ") + e.what());
        // A thread at work takes it once it is free.
        queue_.push_back(task);
        return {};
      }
      workers_.push_back(std::move(w));
    } else {
      queue_.push_back(task);
    }
  }
  if (woken != nullptr) Wake(woken, task);
  return {};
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
