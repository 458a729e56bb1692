/*
 * Runs each body on its own jthread, which sets a shared flag when the body returns; Start uses
 * the flags to pick out finished tasks, and the destructor ends the lifetime context before it
 * joins the rest.
 */
#include "base/sync/owned_tasks.h"

#include <utility>

namespace peldor::base {

OwnedTasks::OwnedTasks() { std::tie(lifetime_, end_) = WithCancel(Context::Background()); }

OwnedTasks::~OwnedTasks() {
  end_();
  std::list<Task> tasks;
  {
    std::lock_guard lock(mu_);
    tasks.swap(tasks_);
  }
  // The jthreads join as the list goes.
}

void OwnedTasks::Start(std::move_only_function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Declared before the lock, so it is destroyed after the unlock and the joins happen without
  // holding mu_.
  std::list<Task> finished;
  std::lock_guard lock(mu_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    auto next = std::next(it);
    if (it->done->load()) finished.splice(finished.end(), tasks_, it);
    it = next;
  }
  tasks_.push_back({done, std::jthread([done, body = std::move(body)]() mutable {
                      body();
                      done->store(true);
                    })});
}

size_t OwnedTasks::Running() const {
  std::lock_guard lock(mu_);
  size_t running = 0;
  for (const Task& task : tasks_) running += task.done->load() ? 0 : 1;
  return running;
}

}  // namespace peldor::base
