// The shutdown signal of a server: raised once, by the first SIGINT or SIGTERM the process gets
// or by Shutdown, whichever comes first, and never reset. The server's Serve waits on Raised()
// and then winds down. Safe to use from several threads; Shutdown may race with the signal task.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "base/sync/done.h"

namespace peldor::base::proc {

class ServerShutdown {
 public:
  ServerShutdown();

  // Raises the signal; true for the call that raised it, false when it was raised already.
  bool Shutdown();
  const DoneSignal& Raised() const { return state_->raised; }

  // Starts, once per server, the task that reads the process's termination signals for as long
  // as the process lives: the first calls `onFirst` and raises the signal, every later one only
  // calls `onLater`. Later calls of this function do nothing.
  void HandleInterrupts(std::function<void()> onFirst, std::function<void()> onLater);

 private:
  struct State {
    std::atomic<int> shuttingDown{0};
    DoneSignal raised;
    std::once_flag interruptsHandled;
  };
  std::shared_ptr<State> state_;
};

}  // namespace peldor::base::proc
