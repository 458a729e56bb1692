/*
 * Runs submitted tasks on a fixed set of threads that share one State. Submitters push to the
 * queue under mu and signal has_work; a worker pops one task, signals has_room and runs the task
 * outside the lock, so a slow task does not hold up submitters or other workers. Shutdown sets
 * shut_down, wakes both sides and joins, which must happen before the State goes, since the
 * workers hold a plain pointer to it.
 */
#include "base/sync/executor.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/sync/select_internal.h"
#include "base/sync/task_run_internal.h"

namespace peldor::base {

const Error ExecutorShutDown = Error::New("executor is shut down");

namespace sync_internal {
namespace {

void Report(const std::string& name, const char* what) {
  std::fprintf(stderr, "%s: task failed: %s\n", name.c_str(), what);
}

// Runs `run` and reports anything it throws, so the thread lives on.
void CatchEverything(const std::string& name, const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    Report(name, e.what());
  } catch (...) {
    Report(name, "unknown exception");
  }
}

}  // namespace

void RunTask(const std::string& name, const RecoveryHook& recover, Task& task) {
  // std::function needs a copyable callable and Task can only be moved, so the wrapper refers to
  // the task, which must outlive the call.
  std::function<void()> run = [&task] { task(); };
  if (recover) {
    // A hook that lets something escape must not end the thread either.
    CatchEverything(name, [&] { recover(run); });
  } else {
    CatchEverything(name, run);
  }
}

}  // namespace sync_internal

struct Executor::State {
  explicit State(ExecutorConfig c) : config(std::move(c)) {}

  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mu);
        has_work.wait(lock, [&] { return !queue.empty() || shut_down; });
        // A worker ends only when the queue is empty and shut_down is set, so tasks queued before
        // a kDrain shutdown still run.
        if (queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      has_room.notify_one();
      sync_internal::RunTask(config.name, config.recover, task);
    }
  }

  const ExecutorConfig config;
  mutable std::mutex mu;
  std::condition_variable has_work;
  std::condition_variable has_room;
  std::deque<Task> queue;  // guarded by mu
  bool shut_down = false;  // guarded by mu
  std::once_flag joined;
  std::vector<std::thread> workers;
};

Executor::Executor(ExecutorConfig config) : state_(std::make_unique<State>(std::move(config))) {
  std::size_t n = std::max<std::size_t>(state_->config.workers, 1);
  state_->workers.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    state_->workers.emplace_back([s = state_.get()] { s->Work(); });
}

Executor::~Executor() { Shutdown(ShutdownMode::kDrain); }

bool Executor::TrySubmit(Task task) {
  {
    std::lock_guard lock(state_->mu);
    if (state_->shut_down || state_->queue.size() >= state_->config.queue_capacity) return false;
    state_->queue.push_back(std::move(task));
  }
  state_->has_work.notify_one();
  return true;
}

Error Executor::Submit(const Context& ctx, Task task) {
  {
    std::unique_lock lock(state_->mu);
    bool room = sync_internal::WaitOrEnd(lock, state_->has_room, ctx, [&] {
      return state_->shut_down || state_->queue.size() < state_->config.queue_capacity;
    });
    // The wait also succeeds on shutdown, so a true room does not yet mean a free place; shut_down
    // must be tested before the push.
    if (!room) return ctx.Err();
    if (state_->shut_down) return ExecutorShutDown;
    state_->queue.push_back(std::move(task));
  }
  state_->has_work.notify_one();
  return {};
}

void Executor::Shutdown(ShutdownMode mode) {
  {
    std::lock_guard lock(state_->mu);
    state_->shut_down = true;
    if (mode == ShutdownMode::kCancel) state_->queue.clear();
  }
  // Every idle worker must see the flag, or the join below would wait for one still asleep.
  state_->has_work.notify_all();
  state_->has_room.notify_all();
  // A thread can be joined just once; a second caller arriving meanwhile waits here until the
  // first has joined them all.
  std::call_once(state_->joined, [&] {
    for (std::thread& t : state_->workers) t.join();
  });
}

std::size_t Executor::Queued() const {
  std::lock_guard lock(state_->mu);
  return state_->queue.size();
}

}  // namespace peldor::base
