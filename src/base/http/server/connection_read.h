// The request loop of the server engine's connection: the TLS handshake, and reading each request
// within the listener's limits. Included only by the files that instantiate it for one stream
// each. Internal to the engine.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/http/server/connection.h"

// GCC 12 pairs the coroutine frame's aligned allocation with the frame's own sized delete only
// after inlining both, and then reports them as mismatched although Asio allocates and frees the
// frame through the same pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace peldor::base::http::engine {

template <class Stream>
asio::awaitable<void> Connection<Stream>::Handshake() {
  if constexpr (kErased) {
    if (stream_.tls()) {
      Duration limit = listener_->config.read_timeout;
      ArmRead(limit > Duration::zero() ? limit : std::chrono::seconds(10));
      auto [ec] = co_await stream_.async_handshake(asio::ssl::stream_base::server, kTuple);
      if (ec) co_return;
      if (X509* peer = SSL_get1_peer_certificate(stream_.ssl())) {
        unsigned char* der = nullptr;
        int n = i2d_X509(peer, &der);
        if (n > 0) peer_der_.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
        OPENSSL_free(der);
        X509_free(peer);
      }
    }
  }
  handshake_done_ = true;
  co_return;
}

template <class Stream>
asio::awaitable<void> Connection<Stream>::Run() {
  co_await Handshake();
  if (!handshake_done_) co_return;
  const ListenerConfig& cfg = listener_->config;
  bool first = true;
  for (;;) {
    // Waiting for the next request: the connection may be closed by a shutdown.
    if (stopping_ || core_->ShuttingDown()) co_return;
    idle_ = true;
    const Duration header_limit =
        cfg.read_timeout > Duration::zero() ? cfg.read_timeout : cfg.header_timeout;
    Duration idle = first                                 ? header_limit
                    : cfg.idle_timeout > Duration::zero() ? cfg.idle_timeout
                                                          : cfg.read_timeout;
    if (!WatchDone() && buffer_.size() > 0) {
      // The next request came with the last one: the watch has nothing to wait for.
      lowest().cancel();
      co_await AwaitWatch();
    } else if (!WatchDone()) {
      // The read that watched the last request is the wait for the next one.
      if (idle > Duration::zero()) {
        idle_timer_.expires_after(idle);
        idle_timer_.async_wait([self = this->shared_from_this()](boost::system::error_code ec) {
          if (!ec) self->lowest().close();
        });
      }
      co_await AwaitWatch();
      idle_timer_.cancel();
      if (buffer_.size() == 0) co_return;
    } else if (buffer_.size() == 0) {
      ArmRead(idle);
      auto [ec, n] = co_await stream_.async_read_some(buffer_.prepare(kStreamChunkBytes), kTuple);
      if (ec) co_return;
      buffer_.commit(n);
    }
    idle_ = false;
    if (stopping_) co_return;
    ArmRead(header_limit);
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(cfg.max_header_bytes, UINT32_MAX)));
    parser.body_limit(cfg.max_body_bytes);
    auto [hec, hn] = co_await bhttp::async_read_header(stream_, buffer_, parser, kTuple);
    if (hec == bhttp::error::body_limit) {
      co_await Reply(bhttp::status::payload_too_large, "413 Request Entity Too Large");
      co_return;
    }
    if (hec == bhttp::error::header_limit) {
      co_await Reply(bhttp::status::request_header_fields_too_large,
                     "431 Request Header Fields Too Large");
      co_return;
    }
    if (hec) {
      if (hec != bhttp::error::end_of_stream && hec != asio::error::eof &&
          hec != beast::error::timeout && hec != asio::error::operation_aborted &&
          hec != asio::error::connection_reset) {
        co_await Reply(bhttp::status::bad_request, "400 Bad Request");
      }
      co_return;
    }
    if (parser.content_length() && *parser.content_length() > cfg.max_body_bytes) {
      co_await Reply(bhttp::status::payload_too_large, "413 Request Entity Too Large");
      co_return;
    }
    if (!parser.is_done()) {
      // The header limit stood in for a missing read time-out: the body has none.
      if (cfg.read_timeout <= Duration::zero()) ArmRead(cfg.read_timeout);
      if (beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
        bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, 11};
        auto [cec, cn] = co_await bhttp::async_write(stream_, cont, kTuple);
        if (cec) co_return;
      }
      auto [bec, bn] = co_await bhttp::async_read(stream_, buffer_, parser, kTuple);
      if (bec == bhttp::error::body_limit) {
        co_await Reply(bhttp::status::payload_too_large, "413 Request Entity Too Large");
        co_return;
      }
      if (bec == bhttp::error::bad_chunk || bec == bhttp::error::bad_chunk_extension) {
        co_await Reply(bhttp::status::bad_request, "400 Bad Request");
        co_return;
      }
      if (bec) co_return;
    }
    bool keep_alive = co_await Serve(parser.release());
    if (!keep_alive) co_return;
    first = false;
  }
}

}  // namespace peldor::base::http::engine

#pragma GCC diagnostic pop
