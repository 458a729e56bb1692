/*
 * Walks the input as preface, frame headers and payloads, keeping its place between calls so bytes
 * may be cut anywhere. It copies them on up to the first empty SETTINGS with the ACK flag, which
 * it drops; later input passes uncopied.
 */
#include "base/http/server/h2_settings_ack.h"

#include <algorithm>

namespace peldor::base::http::engine {
namespace {

constexpr std::size_t kFrameHeader = 9;
constexpr unsigned char kSettings = 0x4;
constexpr unsigned char kAck = 0x1;

}  // namespace

std::string_view SettingsAckFilter::Filter(std::string_view in) {
  if (done_) return in;
  kept_.clear();
  auto pass = [&](std::size_t n) {
    kept_.append(in.substr(0, n));
    in.remove_prefix(n);
  };
  while (!in.empty() && !done_) {
    if (preface_left_ > 0) {
      const std::size_t n = std::min(preface_left_, in.size());
      preface_left_ -= n;
      pass(n);
    } else if (payload_left_ > 0) {
      const std::size_t n = std::min(payload_left_, in.size());
      payload_left_ -= n;
      pass(n);
    } else {
      const std::size_t n = std::min(kFrameHeader - header_.size(), in.size());
      header_.append(in.substr(0, n));
      in.remove_prefix(n);
      // Held back until a later call completes it, as it may prove to be the acknowledgement.
      if (header_.size() < kFrameHeader) break;
      const auto* h = reinterpret_cast<const unsigned char*>(header_.data());
      const std::size_t length = (std::size_t{h[0]} << 16) | (std::size_t{h[1]} << 8) | h[2];
      // An ACK with a payload is malformed and goes on to nghttp2.
      if (h[3] == kSettings && (h[4] & kAck) != 0 && length == 0) {
        done_ = true;
      } else {
        kept_.append(header_);
        payload_left_ = length;
      }
      header_.clear();
    }
  }
  // Left over only when the acknowledgement ended the loop.
  kept_.append(in);
  return kept_;
}

}  // namespace peldor::base::http::engine
