// For tests: a TCP relay on 127.0.0.1 that forwards every connection it accepts to a port of
// 127.0.0.1 (a server the test could not otherwise take away, such as the shared test
// PostgreSQL). Stop closes the relay's port and cuts every relayed connection, as when the
// server goes away; connections to the relay are then refused. Pause cuts every relayed
// connection too and closes each new one at once, until Resume: the server is away for a while.
//
// Threads: one thread accepts, one per connection copies in both directions; Stop (or the
// destructor) ends and joins them all. Stop is safe from any thread and may be called again.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

namespace peldor::testing {

class TcpRelay {
 public:
  // Listens on a free port; Port() is 0 when that failed.
  explicit TcpRelay(int targetPort);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int Port() const { return port_; }
  void Stop();
  void Pause();
  void Resume();

 private:
  void acceptLoop();
  void relay(int client);

  const int target_;
  int listenFd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  bool stopped_ = false;
  bool paused_ = false;
  std::vector<int> fds_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace peldor::testing
