// Worker threads for handlers, started on demand: a task never waits for another to finish
// (a handler may block for as long as it streams), and a thread idle for a while ends.
//
// Submit is safe from any thread. The destructor waits for every task to finish.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace peldor::base::http {

class HandlerPool {
 public:
  explicit HandlerPool(std::chrono::milliseconds idle_exit = std::chrono::seconds(30));
  ~HandlerPool();
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  void Submit(std::function<void()> task);

 private:
  void Work();

  const std::chrono::milliseconds idle_exit_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;
  int idle_ = 0;
  bool stopping_ = false;
};

}  // namespace peldor::base::http
