// A request body source for tests of streamed uploads: it yields "a", then waits until the peer
// has read a body byte (RawHttpPeer::FirstBodyByte) before it yields "z" and ends. Had the
// client gathered the whole body before sending it, the peer could have read nothing yet.
#pragma once

#include <chrono>
#include <future>

#include "base/io/io.h"

namespace peldor::testing {

class WaitsForThePeer final : public base::io::Reader {
 public:
  explicit WaitsForThePeer(std::shared_future<void> peer_read) : peer_read_(std::move(peer_read)) {}
  base::Result<std::size_t> Read(std::span<char> buf) override {
    switch (step_++) {
      case 0:
        buf[0] = 'a';
        return {1, {}};
      case 1:
        peer_read_before_last =
            peer_read_.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        buf[0] = 'z';
        return {1, {}};
      default:
        return {0, base::io::Eof()};
    }
  }
  // Whether the peer had read the first byte when the last was asked for.
  bool peer_read_before_last = false;

 private:
  std::shared_future<void> peer_read_;
  int step_ = 0;
};

}  // namespace peldor::testing
