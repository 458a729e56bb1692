// Threads for handlers that may block: at most a fixed number, each started when a task finds no
// idle thread, and kept until the pool ends. A task goes straight to an idle thread, which sleeps
// on a condition of its own, so one hand-over wakes exactly one thread; tasks beyond the number of
// threads wait in order. (A thread sleeps at once rather than spinning first, as the standard
// semaphore does: on a busy machine its yields to the scheduler delay the wake-up by
// milliseconds.) The pool's lock is held only to pick a thread or queue a task: never
// while a task runs, nor while a thread is woken. The most recently idle thread is picked first,
// as its caches are the warmest.
//
// The system may refuse a new thread. A task that then finds another thread of the pool at work
// waits in the queue for it; with no thread to run it at all, Submit refuses the task, which has
// not run and is the caller's again.
//
// Submit is safe from any thread. The destructor runs every queued task and waits for them all;
// no task may be submitted once it has started.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::http {

// Starts a thread running `body`, as the std::thread constructor does, throwing std::system_error
// when the system refuses one.
using StartThread = std::function<std::thread(std::function<void()> body)>;

class HandlerPool {
 public:
  // Work for the pool, owned by the submitter: it must live until Run has returned.
  class Task {
   public:
    virtual void Run() = 0;

   protected:
    ~Task() = default;
  };

  // `start` starts the pool's threads; empty: std::thread.
  explicit HandlerPool(int max_threads, StartThread start = {});
  ~HandlerPool();
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Runs `task` on a thread of the pool, now or once one is free. The error of a thread the
  // system refused when no thread of the pool is there to run the task: it never runs.
  Error Submit(Task* task);

 private:
  struct Worker {
    std::mutex mu;
    std::condition_variable wake;
    bool woken = false;    // guarded by mu
    Task* task = nullptr;  // guarded by mu (by mu_ at the start); null tells it to end
    std::thread thread;
  };
  void Work(Worker* self);
  // Hands `task` (null: the end) to an idle worker and wakes it.
  static void Wake(Worker* w, Task* task);

  const std::size_t max_threads_;
  const StartThread start_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Worker>> workers_;  // guarded by mu_; each with its thread running
  std::vector<Worker*> idle_;                     // guarded by mu_
  std::deque<Task*> queue_;                       // guarded by mu_
  bool stopping_ = false;                         // guarded by mu_
};

}  // namespace peldor::base::http
