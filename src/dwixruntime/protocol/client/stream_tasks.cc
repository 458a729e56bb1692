/*
 * Runs each body on its own jthread and keeps the threads in a list under a mutex, each with a
 * flag that its thread sets last.
 */
#include "dwixruntime/protocol/client/stream_tasks.h"

#include <utility>

namespace peldor::dwixruntime::protocol::client {

StreamTasks::StreamTasks() {
  std::tie(lifetime_, end_) = base::WithCancel(base::Context::Background());
}

StreamTasks::~StreamTasks() {
  end_();
  std::list<Task> tasks;
  {
    std::lock_guard lock(mu_);
    tasks.swap(tasks_);
  }
  // The jthreads join as the list goes.
}

void StreamTasks::Start(std::move_only_function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Declared before the lock, so it is destroyed after it: finished threads are joined with mu_
  // released.
  std::list<Task> finished;
  std::lock_guard lock(mu_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    // Taken before the splice, which moves the node into the other list.
    auto next = std::next(it);
    if (it->done->load()) finished.splice(finished.end(), tasks_, it);
    it = next;
  }
  tasks_.push_back({done, std::jthread([done, body = std::move(body)]() mutable {
                      body();
                      done->store(true);
                    })});
}

}  // namespace peldor::dwixruntime::protocol::client
