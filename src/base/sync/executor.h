// Executor: a bounded pool of worker threads for work per item (a query execution, a provider
// refresh, a registration), so that many items never mean many threads.
//
// N workers take tasks from a queue of at most M waiting tasks. TrySubmit refuses at once when
// the queue is full, Submit waits for room. Every task runs inside the recovery hook of the
// configuration; the default hook catches everything, so a throwing task never ends its worker.
// All members are safe to call from several threads at once, but Shutdown and the destructor
// must not be called from one of the executor's own tasks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"

namespace peldor::base {

using Task = std::move_only_function<void()>;
// Runs `run` (one task) and handles what escapes from it.
using RecoveryHook = std::function<void(const std::function<void()>& run)>;

struct ExecutorConfig {
  std::size_t workers = 4;            // at least one worker is started
  std::size_t queue_capacity = 1024;  // tasks waiting for a worker; 0 refuses every TrySubmit
  // Null means the default: catch everything, report it on standard error and carry on.
  RecoveryHook recover;
  // Names the executor in reports of failed tasks.
  std::string name = "executor";
};

// The error Submit returns once the executor is shut down: "executor is shut down".
extern const Error ExecutorShutDown;

enum class ShutdownMode {
  kDrain,   // run every queued task, then stop
  kCancel,  // drop queued tasks, let running ones finish, then stop
};

class Executor {
 public:
  explicit Executor(ExecutorConfig config = {});
  // Shuts down with kDrain.
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Queues `task` if there is room. False when the queue is full or the executor shut down.
  bool TrySubmit(Task task);
  // Queues `task`, waiting for room. Returns ExecutorShutDown, or ctx.Err() when `ctx` ended
  // first; the task is then dropped.
  Error Submit(const Context& ctx, Task task);

  // Refuses new tasks, then drains or drops the queue and waits until every worker has ended.
  // Calling it again does nothing.
  void Shutdown(ShutdownMode mode = ShutdownMode::kDrain);

  // The number of tasks waiting in the queue.
  std::size_t Queued() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace peldor::base
