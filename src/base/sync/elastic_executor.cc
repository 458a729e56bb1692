#include "base/sync/elastic_executor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/sync/task_run_internal.h"

namespace peldor::base {

struct ElasticExecutor::State {
  explicit State(ElasticExecutorConfig c) : config(std::move(c)) {}

  // The body of thread `id`, which starts with `task`.
  void Work(uint64_t id, Task task) {
    for (;;) {
      sync_internal::RunTask(config.name, config.recover, task);
      task = nullptr;  // what it holds goes before the thread waits
      std::unique_lock lock(mu);
      --running;
      ++idle;
      has_work.wait_for(lock, config.idle_linger, [&] { return !handed.empty() || shut_down; });
      --idle;
      if (!handed.empty()) {
        task = std::move(handed.front());
        handed.pop_front();
        continue;
      }
      // Idle too long, or shut down: the thread ends, and a later Run or Shutdown joins it.
      finished.push_back(std::move(threads.at(id)));
      threads.erase(id);
      if (threads.empty()) all_ended.notify_all();
      return;
    }
  }

  const ElasticExecutorConfig config;
  mutable std::mutex mu;
  std::condition_variable has_work;
  std::condition_variable all_ended;
  // Tasks handed to idle threads and not taken yet; never more than there are idle threads.
  std::deque<Task> handed;                  // guarded by mu
  std::size_t idle = 0;                     // guarded by mu
  std::size_t running = 0;                  // guarded by mu
  bool shut_down = false;                   // guarded by mu
  uint64_t next_id = 0;                     // guarded by mu
  std::map<uint64_t, std::thread> threads;  // guarded by mu
  std::vector<std::thread> finished;        // guarded by mu; ended, to be joined
};

ElasticExecutor::ElasticExecutor(ElasticExecutorConfig config)
    : state_(std::make_unique<State>(std::move(config))) {}

ElasticExecutor::~ElasticExecutor() { Shutdown(); }

Error ElasticExecutor::Run(Task task) {
  State& s = *state_;
  std::vector<std::thread> ended;
  Error err;
  {
    std::lock_guard lock(s.mu);
    if (s.shut_down) return ExecutorShutDown;
    ended.swap(s.finished);
    if (s.idle > s.handed.size()) {
      s.handed.push_back(std::move(task));
      ++s.running;
      s.has_work.notify_one();
    } else if (s.config.max_threads > 0 && s.threads.size() >= s.config.max_threads) {
      err = Error::New(s.config.name + ": cannot start a thread: all " +
                       std::to_string(s.config.max_threads) + " are in use");
    } else {
      // Started under the lock: the thread cannot end, and look itself up, before it is listed.
      const uint64_t id = s.next_id++;
      try {
        s.threads.emplace(id, std::thread(&State::Work, &s, id, std::move(task)));
        ++s.running;
      } catch (const std::system_error& e) {
        err = Error::New(s.config.name + ": cannot start a thread: " + e.what());
      }
    }
  }
  for (std::thread& t : ended) t.join();
  return err;
}

void ElasticExecutor::Shutdown() {
  State& s = *state_;
  std::vector<std::thread> ended;
  {
    std::unique_lock lock(s.mu);
    s.shut_down = true;
    s.has_work.notify_all();
    s.all_ended.wait(lock, [&] { return s.threads.empty(); });
    ended.swap(s.finished);
  }
  for (std::thread& t : ended) t.join();
}

std::size_t ElasticExecutor::Threads() const {
  std::lock_guard lock(state_->mu);
  return state_->threads.size();
}

std::size_t ElasticExecutor::Running() const {
  std::lock_guard lock(state_->mu);
  return state_->running;
}

}  // namespace peldor::base
