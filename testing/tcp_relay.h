// For tests: a TCP relay on 127.0.0.1 that forwards every connection it accepts to a port of
// 127.0.0.1 (a server the test could not otherwise take away, such as the shared test
// PostgreSQL). Stop closes the relay's port and cuts every relayed connection, as when the
// server goes away; connections to the relay are then refused. Pause cuts every relayed
// connection too and closes each new one at once, until Resume: the server is away for a while.
//
// Threads: one thread accepts, one per connection copies in both directions; Stop (or the
// destructor) ends and joins them all. Every member is safe from any thread; Stop may be called
// again.
#pragma once

#include <atomic>

#include "testing/loopback_server.h"

namespace peldor::testing {

class TcpRelay {
 public:
  // Listens on a free port; Port() is 0 when that failed.
  explicit TcpRelay(int targetPort);

  int Port() const { return server_.Port(); }
  void Stop() { server_.Stop(); }
  void Pause();
  void Resume() { paused_ = false; }

 private:
  void relay(int client);

  const int target_;
  std::atomic<bool> paused_{false};
  // Last: its threads use the members above.
  LoopbackServer server_;
};

}  // namespace peldor::testing
