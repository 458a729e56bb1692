// For tests and benchmarks: a stand-in Morrant proxy on 127.0.0.1 that accepts TCP connections
// and keeps every line it receives. CloseConnections cuts the connections it holds (as a proxy
// that restarts does) and goes on accepting new ones.
//
// Threads: one accepts, one per connection reads; the destructor ends and joins them. Every
// member is safe to call from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peldor::testing {

class MorrantProxy {
 public:
  // With `keepLines` false only the count of lines is kept (for benchmarks).
  explicit MorrantProxy(bool keepLines = true);
  ~MorrantProxy();
  MorrantProxy(const MorrantProxy&) = delete;
  MorrantProxy& operator=(const MorrantProxy&) = delete;

  int Port() const { return port_; }

  // Every complete line received so far, without its line feed.
  std::vector<std::string> Lines() const;
  std::size_t LineCount() const;
  // Waits up to 30 s until `n` lines have arrived; false when they did not.
  bool WaitForLines(std::size_t n) const;
  // Connections accepted so far.
  int Connections() const;
  bool WaitForConnections(int n) const;
  // Closes every open connection and waits until their readers have ended.
  void CloseConnections();

 private:
  void acceptLoop();
  void readLoop(int fd);

  const bool keep_;
  int listenFd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::size_t count_ = 0;
  int accepted_ = 0;
  bool stopping_ = false;
  std::vector<int> open_;
  std::vector<std::thread> readers_;
  std::thread acceptor_;
};

}  // namespace peldor::testing
