// The shutdown signal of a server: raised once, by the first SIGINT or SIGTERM the process gets
// or by Shutdown, whichever comes first, and never reset. The server's Serve waits on Raised()
// and then winds down. The signals come from the process's hub, or from the run the server is
// part of (SetSignals), which also hands it a signal that came before it started reading. Safe to
// use from several threads; Shutdown may race with the signal task.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/proc/signal_hub.h"
#include "base/sync/chan.h"
#include "base/sync/done.h"

namespace peldor::base::proc {

class ServerShutdown {
 public:
  ServerShutdown() = default;
  // Stops reading the termination signals and joins the task that read them.
  ~ServerShutdown();
  ServerShutdown(const ServerShutdown&) = delete;
  ServerShutdown& operator=(const ServerShutdown&) = delete;

  // Raises the signal; true for the call that raised it, false when it was raised already.
  bool Shutdown();
  const DoneSignal& Raised() const { return raised_; }

  // Where HandleInterrupts subscribes; the process's hub unless set. Once HandleInterrupts has
  // subscribed, calls change nothing.
  void SetSignals(std::shared_ptr<SignalSource> signals);

  // Starts, once per server, the task that reads the process's termination signals for as long
  // as this object lives: the first calls `onFirst` and raises the signal, every later one only
  // calls `onLater`. Later calls of this function do nothing.
  void HandleInterrupts(std::function<void()> onFirst, std::function<void()> onLater);

 private:
  SignalSource& SourceLocked();

  std::atomic<int> shuttingDown_{0};
  DoneSignal raised_;
  std::mutex mu_;  // guards signals_ and subscription_
  std::shared_ptr<SignalSource> signals_;
  std::optional<SignalSource::SubscriptionId> subscription_;
  std::once_flag interruptsHandled_;
  // One pending signal at most; one that comes while it is unread is dropped.
  Chan<int> interrupt_{1};
  std::jthread interrupts_;  // last: joined before the rest goes
};

}  // namespace peldor::base::proc
