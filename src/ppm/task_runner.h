// Runs each task at once on a thread of its own: an idle thread takes it, and when none is idle
// a new one is started, so a task never waits in a queue behind another (a tracker batch reads
// all its hosts at the same time; a counter listing blocks its thread for the whole call).
// Whoever needs a bound sets it before handing tasks over. A thread stays for later tasks until
// it has been idle for the runner's idle lifetime: the first start's burst of listings would
// otherwise leave hundreds of threads waiting a whole refresh period, each holding the memory
// its allocations cached. Threads are joined once they have ended, and the rest when the runner
// goes, after the tasks they run have ended. Safe from any thread, but the destructor must not
// run on one of the runner's threads.
#pragma once

#include <chrono>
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
  static constexpr std::chrono::milliseconds kIdleLifetime = std::chrono::seconds(30);

  explicit taskRunner(std::chrono::milliseconds idleLifetime = kIdleLifetime)
      : idleLifetime_(idleLifetime) {}
  ~taskRunner();
  taskRunner(const taskRunner&) = delete;
  taskRunner& operator=(const taskRunner&) = delete;

  void run(std::move_only_function<void()> task);

  // Threads started and not yet ended.
  std::size_t threads();

 private:
  void work();

  const std::chrono::milliseconds idleLifetime_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> pending_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  // Threads that have left work() for good, to be joined by the next caller.
  std::vector<std::thread> ended_;
};

}  // namespace peldor::ppm
