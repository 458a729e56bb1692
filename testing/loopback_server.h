// For tests: a TCP server on 127.0.0.1 that serves each accepted connection on a thread of its
// own, the base of stand-ins that speak below HTTP (a relay, a mute PostgreSQL). When the serve
// function returns, the connection is shut down, so the peer sees its end.
//
// Threads: one thread accepts, one per connection serves; Stop (or the destructor) closes the
// port, shuts every connection (and every socket given to Track) down and joins them all. Stop is
// safe from any thread and may be called again; the serve function must return once its socket
// is shut down.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace peldor::testing {

class LoopbackServer {
 public:
  // Listens on a free port; Port() is 0 when that failed.
  explicit LoopbackServer(std::function<void(int fd)> serve);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  void Stop();
  // Shuts every connection open now down (and the sockets given to Track); the port stays open.
  void CutAll();
  // A socket of a connection's own (a relay's other side) to shut down with it and close at
  // Stop. False, with nothing taken, once stopped.
  bool Track(int fd);

 private:
  void acceptLoop();

  const std::function<void(int)> serve_;
  int listenFd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  bool stopped_ = false;
  std::vector<int> fds_;
  std::vector<std::thread> conns_;
  std::thread acceptor_;
};

}  // namespace peldor::testing
