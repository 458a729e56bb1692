// For tests: a PostgreSQL server on 127.0.0.1 that completes the start-up handshake (no TLS,
// trust authentication, ready for a query) and then never answers: what it is sent is read and
// dropped. It stands in for a server that hangs after accepting a client. A cancel request is
// ended by closing its connection, as a server does, unless the test asks it to hang as well.
//
// Threads: one thread accepts, one per connection reads; Stop (or the destructor) ends and joins
// them all. Stop is safe from any thread and may be called again.
#pragma once

#include <atomic>

#include "testing/loopback_server.h"

namespace peldor::testing {

class MutePgServer {
 public:
  // Listens on a free port; Port() is 0 when that failed.
  explicit MutePgServer(bool hangOnCancel = false);

  int Port() const { return server_.Port(); }
  // Handshakes completed so far.
  int Handshakes() const { return handshakes_.load(); }
  void Stop() { server_.Stop(); }

 private:
  void serve(int fd);

  const bool hangOnCancel_;
  std::atomic<int> handshakes_{0};
  // Last: its threads use the members above.
  LoopbackServer server_;
};

}  // namespace peldor::testing
