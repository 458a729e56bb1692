// Threads for handlers that may block: at most a fixed number, each started when a task finds no
// idle thread, and kept until the pool ends. Tasks beyond the number of threads wait in order.
//
// Submit is safe from any thread. The destructor runs every queued task and waits for them all.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace peldor::base::http {

class HandlerPool {
 public:
  explicit HandlerPool(int max_threads);
  ~HandlerPool();
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  void Submit(std::move_only_function<void()> task);

 private:
  void Work();

  const std::size_t max_threads_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace peldor::base::http
