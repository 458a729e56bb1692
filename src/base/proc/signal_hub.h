// The process's one receiver of SIGINT and SIGTERM. The signals are blocked in every thread
// and taken by one thread of the hub, which hands each to every subscriber's channel without
// waiting: a subscriber with a one-slot channel keeps one pending signal and loses later ones
// until it has read it, as a buffered signal channel does. A signal that comes while nobody is
// subscribed ends the process as the signal's default action would.
//
// BlockTerminationSignals must run first in main, before any thread exists, so that every
// thread inherits the blocked mask; otherwise a signal may reach a thread that does not block
// it and end the process. Everything here is safe to call from several threads.
#pragma once

#include <cstdint>

#include "base/sync/chan.h"

namespace peldor::base::proc {

// Blocks SIGINT and SIGTERM in the calling thread (and in the threads it starts later).
void BlockTerminationSignals();

class SignalHub {
 public:
  using SubscriptionId = uint64_t;

  // The process-wide hub; the first call blocks the signals in the calling thread and starts
  // the hub's thread.
  static SignalHub& Process();

  // Every later SIGINT or SIGTERM is offered to `ch` (the signal number; TrySend).
  virtual SubscriptionId Subscribe(Chan<int> ch) = 0;
  virtual void Unsubscribe(SubscriptionId id) = 0;

 protected:
  virtual ~SignalHub() = default;
};

}  // namespace peldor::base::proc
