// A loopback listener that reads one HTTP request as raw bytes, with no HTTP engine in between
// that could gather the body first, and tells when the first body byte arrived. Once the body is
// complete (its Content-Length, or the last chunk of a chunked body) it answers
// "201 Created" and closes the connection.
#pragma once

#include <future>
#include <string>
#include <thread>

namespace peldor::testing {

class RawHttpPeer {
 public:
  RawHttpPeer();
  ~RawHttpPeer();
  RawHttpPeer(const RawHttpPeer&) = delete;
  RawHttpPeer& operator=(const RawHttpPeer&) = delete;

  // "http://127.0.0.1:<port>/".
  std::string Url() const;
  // Ready once the first byte of the request body was read.
  std::shared_future<void> FirstBodyByte() const { return first_; }

 private:
  void Serve();

  int fd_ = -1;
  int port_ = 0;
  std::promise<void> first_promise_;
  std::shared_future<void> first_ = first_promise_.get_future().share();
  std::jthread thread_;
};

}  // namespace peldor::testing
