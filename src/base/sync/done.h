// DoneSignal: the "finished" part of a join record. A component closes it when its task has
// ended; others wait for it, or select on its channel. A cheap copyable handle: copies share
// one signal. Safe to use from several threads at once.
#pragma once

#include <variant>

#include "base/sync/chan.h"
#include "base/sync/context.h"

namespace peldor::base {

class DoneSignal {
 public:
  DoneSignal() = default;

  // Marks the signal done and wakes every waiter. Closing again does nothing.
  void Close() const { ch_.Close(); }
  bool IsClosed() const { return ch_.IsClosed(); }
  // Blocks until the signal is closed (true) or `ctx` ends (false). A signal closed already
  // reads true whatever `ctx`.
  bool Wait(const Context& ctx = Context::Background()) const {
    return IsClosed() || ch_.Recv(ctx).status == RecvStatus::kClosed;
  }
  // A channel that never carries items and is closed with the signal: a receive case on it
  // completes (with ok false) once the signal is closed.
  const Chan<std::monostate>& C() const { return ch_; }

 private:
  Chan<std::monostate> ch_;
};

}  // namespace peldor::base
