// The request loop of the server engine's connection: the TLS handshake, and reading each request
// within the listener's limits. Included only by the files that instantiate it for one stream
// each. Internal to the engine.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/http/server/connection.h"
#include "base/http/server/h2_session.h"
#include "base/http/server/tls_context.h"

// GCC 12 pairs the coroutine frame's aligned allocation with the frame's own sized delete only
// after inlining both, and then reports them as mismatched although Asio allocates and frees the
// frame through the same pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace peldor::base::http::engine {

// True when the bytes of a body came but do not make one (a malformed chunk or trailer), as
// opposed to a body over the limit or one that stopped coming.
inline bool MalformedBody(const boost::system::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_chunk).category() &&
         ec != bhttp::error::body_limit && ec != bhttp::error::partial_message &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::buffer_overflow;
}

// True when a body could not be read while the connection can still carry an answer: it is
// malformed, the read time-out passed before its end, or the client shut its sending side
// before its end.
inline bool UnreadableBody(const boost::system::error_code& ec) {
  return MalformedBody(ec) || ec == beast::error::timeout || ec == bhttp::error::partial_message;
}

// The handler's Request::body_error for a body that UnreadableBody.
inline Error UnreadableBodyError(const boost::system::error_code& ec) {
  if (ec == beast::error::timeout) {
    return Error::New("unreadable request body: the read time-out passed before its end");
  }
  if (ec == bhttp::error::partial_message) {
    return Error::New("unreadable request body: the client stopped sending before its end");
  }
  return Error::New("unreadable request body: " + ec.message());
}

template <class Stream>
void Connection<Stream>::ArmBodyRead(std::chrono::steady_clock::time_point deadline) {
  body_read_expired_ = false;
  const std::uint64_t round = ++body_timer_round_;
  body_timer_.expires_at(deadline);
  body_timer_.async_wait([self = this->shared_from_this(), round](boost::system::error_code ec) {
    if (ec || round != self->body_timer_round_) return;
    self->body_read_expired_ = true;
    self->lowest().cancel();
  });
}

template <class Stream>
void Connection<Stream>::DisarmBodyRead() {
  ++body_timer_round_;
  body_read_expired_ = false;
  body_timer_.cancel();
}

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
        if (n > 0)
          request_.peer_certificate_der.assign(reinterpret_cast<char*>(der),
                                               static_cast<std::size_t>(n));
        OPENSSL_free(der);
        X509_free(peer);
      }
    }
  }
  handshake_done_ = true;
  co_return;
}

template <class Stream>
asio::awaitable<boost::system::error_code> Connection<Stream>::ReadRequest(RequestParser& parser,
                                                                           bool whole) {
  auto done = [&] { return whole ? parser.is_done() : parser.is_header_done(); };
  // The parser holds the request line and the header fields to the limit each; the limit is on
  // the two together.
  std::uint64_t header_bytes = 0;
  for (;;) {
    if (buffer_.size() > 0) {
      boost::system::error_code ec;
      const bool in_header = !parser.is_header_done();
      const std::size_t used = parser.put(buffer_.data(), ec);
      buffer_.consume(used);
      if (in_header) {
        header_bytes += used;
        if (header_bytes > listener_->config.max_header_bytes) co_return bhttp::error::header_limit;
      }
      if (ec && ec != bhttp::error::need_more) co_return ec;
      if (done()) co_return boost::system::error_code{};
      // The parser stops after the header; what follows may be parsable already.
      if (!ec && buffer_.size() > 0) continue;
    } else if (done()) {
      co_return boost::system::error_code{};
    }
    const std::size_t room = beast::read_size(buffer_, 65536);
    if (room == 0) co_return bhttp::error::buffer_overflow;
    if (body_read_expired_) co_return beast::error::timeout;
    auto [ec, n] = co_await stream_.async_read_some(buffer_.prepare(room), kTuple);
    buffer_.commit(n);
    if (ec && body_read_expired_) co_return beast::error::timeout;
    // A TLS client that shuts its sending side without the close alert has ended it all the same.
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
      if (!parser.got_some()) co_return bhttp::error::end_of_stream;
      // A message that ends with the connection (a body without a length).
      boost::system::error_code end;
      parser.put_eof(end);
      co_return end;
    }
    if (ec) co_return ec;
  }
}

template <class Stream>
asio::awaitable<void> Connection<Stream>::ServeH2() {
  if constexpr (kErased) {
    request_.tls = true;
    h2_ = std::make_shared<H2Session>(*core_, listener_->config, stream_, executor_, request_);
    lowest().expires_never();  // the session keeps its own time-outs
    co_await h2_->Run();
    h2_.reset();
  }
}

template <class Stream>
asio::awaitable<void> Connection<Stream>::Run() {
  co_await Handshake();
  if (!handshake_done_) co_return;
  if constexpr (kErased) {
    if (Tls() && NegotiatedH2(stream_.ssl())) {
      co_await ServeH2();
      co_return;
    }
  }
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
      ArmIdle(idle);
      co_await AwaitWatch();
      idle_timer_.cancel();
    } else if (buffer_.size() == 0) {
      ArmRead(idle);
      auto [ec, n] = co_await stream_.async_read_some(buffer_.prepare(kStreamChunkBytes), kTuple);
      if (ec) co_return;
      buffer_.commit(n);
    }
    if (buffer_.size() == 0) co_return;
    idle_ = false;
    if (stopping_) co_return;
    const auto request_start = std::chrono::steady_clock::now();
    ArmRead(header_limit);
    arena_.Reset();
    RequestParser parser(std::piecewise_construct, std::make_tuple(),
                         std::make_tuple(ArenaAllocator<char>(arena_)));
    // The body goes into the room the last one left.
    parser.get().body().swap(spare_body_);
    parser.header_limit(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(cfg.max_header_bytes, UINT32_MAX)));
    parser.body_limit(cfg.max_body_bytes);
    const boost::system::error_code hec = co_await ReadRequest(parser, false);
    if (hec == bhttp::error::body_limit) {
      co_await Reply(bhttp::status::payload_too_large, kBodyTooLarge);
      co_return;
    }
    if (hec == bhttp::error::header_limit) {
      co_await Reply(bhttp::status::request_header_fields_too_large, kHeaderTooLarge);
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
      co_await Reply(bhttp::status::payload_too_large, kBodyTooLarge);
      co_return;
    }
    Error body_error;
    if (!parser.is_done()) {
      // The stream's expiry would close the socket: the body's own time-out leaves it open for
      // an answer. With no read time-out the header limit stood in for it: the body has none.
      lowest().expires_never();
      if (cfg.read_timeout > Duration::zero()) ArmBodyRead(request_start + cfg.read_timeout);
      if (beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
        bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, 11};
        auto [cec, cn] = co_await bhttp::async_write(stream_, cont, kTuple);
        if (cec) co_return;
      }
      const boost::system::error_code bec = co_await ReadRequest(parser, true);
      DisarmBodyRead();
      if (bec == bhttp::error::body_limit) {
        co_await Reply(bhttp::status::payload_too_large, kBodyTooLarge);
        co_return;
      }
      if (UnreadableBody(bec) && core_->config.handler_answers_unreadable_body) {
        body_error = UnreadableBodyError(bec);
      } else if (bec == bhttp::error::bad_chunk || bec == bhttp::error::bad_chunk_extension) {
        co_await Reply(bhttp::status::bad_request, "400 Bad Request");
        co_return;
      } else if (bec) {
        co_return;
      }
    }
    bool keep_alive = co_await Serve(parser.release(), std::move(body_error));
    if (!keep_alive) co_return;
    first = false;
  }
}

}  // namespace peldor::base::http::engine

#pragma GCC diagnostic pop
