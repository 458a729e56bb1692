// The process's one receiver of SIGINT and SIGTERM. The signals are blocked in every thread
// and taken by one thread of the hub, which hands each to every subscriber's channel without
// waiting: a subscriber with a one-slot channel keeps one pending signal and loses later ones
// until it has read it, as a buffered signal channel does. A signal that comes while nobody is
// subscribed ends the process as the signal's default action would.
//
// The hub delivers only to the subscribers of the moment. A program that starts several servers
// one after the other (start-up) subscribes them through a run of the hub (NewRun), which also
// offers a signal that came earlier in the run to the servers that subscribe later, so a server
// that starts late still stops. A program run more than once in one process (a restart in a
// test) begins a new run each time: a run remembers nothing of an earlier one.
//
// BlockTerminationSignals must run first in main, before any thread exists, so that every
// thread inherits the blocked mask; otherwise a signal may reach a thread that does not block
// it and end the process. Everything here is safe to call from several threads.
#pragma once

#include <cstdint>
#include <memory>

#include "base/sync/chan.h"

namespace peldor::base::proc {

// Blocks SIGINT and SIGTERM in the calling thread (and in the threads it starts later).
void BlockTerminationSignals();

// Where a subscriber takes the termination signals from: the process's hub, or a run of it.
class SignalSource {
 public:
  using SubscriptionId = uint64_t;

  // Every later SIGINT or SIGTERM is offered to `ch` (the signal number; TrySend).
  virtual SubscriptionId Subscribe(Chan<int> ch) = 0;
  virtual void Unsubscribe(SubscriptionId id) = 0;

 protected:
  virtual ~SignalSource() = default;
};

class SignalHub : public SignalSource {
 public:
  // The process-wide hub; the first call blocks the signals in the calling thread and starts
  // the hub's thread.
  static SignalHub& Process();

  // A new run. Subscribing through it subscribes to the hub; in addition, from the run's first
  // subscription on, the run keeps the first signal the process gets, and every later subscriber
  // of the run is offered that signal at once, as if it had been subscribed when the signal came
  // (the signals after the first are not kept: a subscriber that comes late sees one). Before
  // its first subscription a run keeps nothing, so until then a signal goes only to the hub's
  // subscribers of the moment, or ends the process when there are none. The run forgets its
  // signal when the last reference to it goes; subscriptions made through it are the
  // subscribers' to end.
  virtual std::shared_ptr<SignalSource> NewRun() = 0;

 protected:
  ~SignalHub() override = default;
};

}  // namespace peldor::base::proc
