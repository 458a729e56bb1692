// ElasticExecutor: runs every task it is given at once, each on a thread of its own while it
// runs, for work whose items must never wait for one another (a query execution that may take
// its provider's full time-out, a collection from an endpoint that answers slowly).
//
// Run hands the task to an idle thread, or starts a new one when none is idle, so the threads
// grow with the tasks in flight; a thread left idle for `idle_linger` ends, so they shrink again
// when the tasks do. There is no queue and no fixed pool: what bounds the threads is the caller's
// own bound on the tasks it has in flight (one per query, say). When the system refuses a thread
// (or `max_threads` are running), Run answers the error and the task is dropped unrun: the caller
// still holds what it needs to deal with the item otherwise. Every task runs inside the recovery
// hook of the configuration; the default hook catches everything, so a throwing task never ends
// its thread.
//
// Threads: all members are safe to call from several threads at once, also from the executor's
// own tasks, except Shutdown and the destructor, which must not run on one of them. No thread is
// detached: an ended thread is joined by a later Run or by Shutdown.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/executor.h"

namespace peldor::base {

struct ElasticExecutorConfig {
  // Null means the default: catch everything, report it on standard error and carry on.
  RecoveryHook recover;
  // Names the executor in reports of failed tasks.
  std::string name = "elastic executor";
  // How long a thread with no task waits for the next before it ends.
  Duration idle_linger = std::chrono::seconds(10);
  // The most threads at once; 0 means as many as the system gives. Reaching it is answered as a
  // refused thread is.
  std::size_t max_threads = 0;
};

class ElasticExecutor {
 public:
  explicit ElasticExecutor(ElasticExecutorConfig config = {});
  // Shuts down.
  ~ElasticExecutor();
  ElasticExecutor(const ElasticExecutor&) = delete;
  ElasticExecutor& operator=(const ElasticExecutor&) = delete;

  // Starts `task` at once on an idle or a new thread. ExecutorShutDown after Shutdown; the
  // system's error when it refuses a thread. On an error the task is dropped without running.
  Error Run(Task task);

  // Refuses new tasks, waits until every task has ended and joins every thread. Calling it again
  // does nothing.
  void Shutdown();

  // The threads that exist, running a task or idle.
  std::size_t Threads() const;
  // The tasks running.
  std::size_t Running() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace peldor::base
