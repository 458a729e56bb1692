// Waiting on a libpq connection's socket without blocking past the caller's context or a
// deadline. Internal to the access layer: the pool's connect and the statement runners wait here
// instead of inside libpq, which would wait without bound.
//
// A socketWaiter belongs to the one thread that made it, for the span of one connect or one
// statement; while it lives, the end of its context wakes its waits.
#pragma once

#include <chrono>
#include <optional>

#include "base/sync/context.h"

struct pg_conn;

namespace peldor::dbs {

using steadyTime = std::chrono::steady_clock::time_point;

enum class socketWait {
  ready,        // the socket is ready for what was asked
  contextDone,  // the context ended
  timedOut,     // the deadline passed
  failed,       // the connection has no socket, or poll failed
};

class socketWaiter {
 public:
  explicit socketWaiter(const base::Context& ctx);
  ~socketWaiter();
  socketWaiter(const socketWaiter&) = delete;
  socketWaiter& operator=(const socketWaiter&) = delete;

  // Waits until the socket of `pg` is readable (and, with `write`, writable too: either ends the
  // wait), the context ends or `deadline` passes.
  socketWait Wait(pg_conn* pg, bool write, std::optional<steadyTime> deadline = std::nullopt);

  const base::Context& ctx() const { return ctx_; }

 private:
  base::Context ctx_;
  int wakeFd_;
  base::DoneCallback onDone_;
};

}  // namespace peldor::dbs
