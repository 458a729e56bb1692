// What arrives on an HTTP/2 connection, less the client's first SETTINGS ACK. Internal to the
// engine.
//
// nghttp2 takes the server's SETTINGS as in force once the client has acknowledged them, and from
// then on ends the whole connection (PROTOCOL_ERROR) when a client opens more streams than the
// SETTINGS_MAX_CONCURRENT_STREAMS it was told; until then it refuses each stream beyond that
// number alone (REFUSED_STREAM), which is how the server answers them. Kept from nghttp2, the
// acknowledgement changes nothing else: the server's other settings are limits the engine keeps
// itself (the header list's size) or nghttp2's defaults.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace peldor::base::http::engine {

class SettingsAckFilter {
 public:
  // The bytes of `in` to hand on, in order: `in` itself once the acknowledgement has been taken
  // out, or what `kept` holds of them before.
  std::string_view Filter(std::string_view in);

 private:
  std::size_t preface_left_ = 24;  // bytes of the client's preface not yet passed
  std::size_t payload_left_ = 0;   // bytes of the current frame's payload not yet passed
  std::string header_;             // a frame header not yet whole
  std::string kept_;
  bool done_ = false;
};

}  // namespace peldor::base::http::engine
