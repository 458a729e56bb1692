// Runs each task at once on a thread of its own: an idle thread takes it, and when none is idle
// a new one is started, so a task never waits in a queue behind another (a tracker batch reads
// all its hosts at the same time; a counter listing blocks its thread for the whole call).
// Whoever needs a bound sets it before handing tasks over. Threads stay for later tasks and are
// joined when the runner goes, after the tasks they run have ended. Safe from any thread, but the
// destructor must not run on one of the runner's threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace peldor::ppm {

class taskRunner {
 public:
  taskRunner() = default;
  ~taskRunner();
  taskRunner(const taskRunner&) = delete;
  taskRunner& operator=(const taskRunner&) = delete;

  void run(std::move_only_function<void()> task);

 private:
  void work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> pending_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace peldor::ppm
