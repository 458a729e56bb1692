// One HTTP/1.1 connection of the server engine over any stream (plain TCP, TLS, unix socket):
// its request loop, the handler's exchange and the answers. Included only by the files that
// instantiate it for one stream each. Internal to the engine.
#pragma once

#include <atomic>
#include <boost/asio/any_completion_handler.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/asio/beast_http.h"
#include "base/http/server/exchange.h"
#include "base/http/server/server_core.h"

namespace peldor::base::http::engine {

template <class Stream>
class Connection final : public ConnectionBase,
                         public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
             Stream stream, Strand strand, std::string remote)
      : core_(std::move(core)),
        listener_(std::move(listener)),
        stream_(std::move(stream)),
        strand_(strand),
        idle_timer_(strand_),
        remote_(std::move(remote)) {}

  void Start() {
    auto self = this->shared_from_this();
    registration_ = core_->Register(self);
    asio::co_spawn(strand_, Run(), [self](std::exception_ptr) { self->Finish(); });
  }

  void Stop(bool force) override {
    asio::post(strand_, [self = this->shared_from_this(), force] {
      self->stopping_ = true;
      if (force || self->idle_) beast::get_lowest_layer(self->stream_).close();
    });
  }

 private:
  using Lowest =
      std::remove_reference_t<decltype(beast::get_lowest_layer(std::declval<Stream&>()))>;

  Lowest& lowest() { return beast::get_lowest_layer(stream_); }

  void Finish() {
    boost::system::error_code ignored;
    lowest().socket().shutdown(Lowest::protocol_type::socket::shutdown_both, ignored);
    lowest().close();
    auto listener = listener_;
    asio::post(listener->strand, [listener] {
      --listener->active;
      listener->slot_freed.cancel();
    });
    core_->Unregister(registration_);
  }

  void ArmRead(Duration d) {
    if (d > Duration::zero()) {
      lowest().expires_after(d);
    } else {
      lowest().expires_never();
    }
  }

  // The read that watches the connection while a handler runs, and the coroutine that waits for
  // it to end. Only the read holds it, and the connection only a weak reference: when the read is
  // destroyed unfinished (the server goes away), the waiting coroutine goes with it.
  struct Watch {
    bool done = false;
    std::optional<asio::any_completion_handler<void()>> waiter;
  };

  bool WatchDone() const {
    auto watch = watch_.lock();
    return !watch || watch->done;
  }

  // Resumes when the watching read has ended.
  asio::awaitable<void> AwaitWatch() {
    if (WatchDone()) co_return;
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) {
          auto watch = watch_.lock();
          if (watch && !watch->done) {
            watch->waiter.emplace(std::move(handler));
          } else {
            asio::post(strand_, std::move(handler));
          }
        },
        asio::use_awaitable);
  }

  // Starts the read that watches the connection while a handler runs: an end of stream means the
  // client left and cancels the handler's context. Bytes that arrive instead (a pipelined
  // request) stay in the buffer for the next round.
  void StartWatch(CancelCauseFunc cancel) {
    auto watch = std::make_shared<Watch>();
    watch_ = watch;
    client_gone_ = false;
    lowest().expires_never();  // the watch has no time limit; writes arm their own
    stream_.async_read_some(buffer_.prepare(kStreamChunkBytes),
                            [self = this->shared_from_this(), watch, cancel](
                                boost::system::error_code ec, std::size_t n) {
                              if (ec) {
                                if (ec != asio::error::operation_aborted) {
                                  self->client_gone_ = true;
                                  cancel(Error::New("client disconnected"));
                                }
                              } else {
                                self->buffer_.commit(n);
                              }
                              watch->done = true;
                              if (watch->waiter) {
                                auto waiter = std::move(*watch->waiter);
                                watch->waiter.reset();
                                asio::post(self->strand_, std::move(waiter));
                              }
                            });
  }

  // Runs the handler on the pool of handler threads and resumes on the strand when it returns;
  // the result is RunHandler's. The request, context and writer live in the suspended caller.
  asio::awaitable<bool> RunOnPool(const Context& ctx, const Request& request, ResponseWriter& w) {
    return asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [this, &ctx, &request, &w](auto handler) {
          core_->pool->Submit([core = core_, strand = strand_, handler = std::move(handler), &ctx,
                               &request, &w]() mutable {
            bool ok = RunHandler(*core, ctx, request, w);
            asio::post(strand,
                       [handler = std::move(handler), ok]() mutable { std::move(handler)(ok); });
          });
        },
        asio::use_awaitable);
  }

  asio::awaitable<void> Reply(bhttp::status status, std::string_view text) {
    bhttp::response<bhttp::string_body> res{status, 11};
    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    res.set(bhttp::field::date, HttpDate());
    res.set(bhttp::field::connection, "close");
    res.body() = std::string(text);
    res.prepare_payload();
    const ListenerConfig& cfg = listener_->config;
    if (cfg.write_timeout > Duration::zero()) {
      lowest().expires_after(cfg.write_timeout);
    } else {
      lowest().expires_never();
    }
    co_await bhttp::async_write(stream_, res, kTuple);
  }

  asio::awaitable<void> Handshake() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      Duration limit = listener_->config.read_timeout;
      ArmRead(limit > Duration::zero() ? limit : std::chrono::seconds(10));
      auto [ec] = co_await stream_.async_handshake(asio::ssl::stream_base::server, kTuple);
      if (ec) co_return;
      if (X509* peer = SSL_get1_peer_certificate(stream_.native_handle())) {
        unsigned char* der = nullptr;
        int n = i2d_X509(peer, &der);
        if (n > 0) peer_der_.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
        OPENSSL_free(der);
        X509_free(peer);
      }
      handshake_done_ = true;
    } else {
      handshake_done_ = true;
      co_return;
    }
  }

  asio::awaitable<void> Run() {
    co_await Handshake();
    if (!handshake_done_) co_return;
    const ListenerConfig& cfg = listener_->config;
    bool first = true;
    for (;;) {
      // Waiting for the next request: the connection may be closed by a shutdown.
      if (stopping_ || core_->ShuttingDown()) co_return;
      idle_ = true;
      Duration idle =
          !first && cfg.idle_timeout > Duration::zero() ? cfg.idle_timeout : cfg.read_timeout;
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
      ArmRead(cfg.read_timeout);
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
        if (bec) co_return;
      }
      bool keep_alive = co_await Serve(parser.release());
      if (!keep_alive) co_return;
      first = false;
    }
  }

  // Runs the handler for one request and answers; true when the connection stays open.
  asio::awaitable<bool> Serve(bhttp::request<bhttp::string_body> raw) {
    const ListenerConfig& cfg = listener_->config;
    std::optional<std::chrono::steady_clock::time_point> write_deadline;
    if (cfg.write_timeout > Duration::zero()) {
      write_deadline = std::chrono::steady_clock::now() + cfg.write_timeout;
    }
    Request request;
    request.method = std::string(raw.method_string());
    request.target = std::string(raw.target());
    auto q = request.target.find('?');
    request.path = request.target.substr(0, q);
    if (q != std::string::npos) request.query = request.target.substr(q + 1);
    request.version = static_cast<int>(raw.version());
    for (const auto& field : raw) request.header.Add(field.name_string(), field.value());
    request.remote_address = remote_;
    request.tls = std::is_same_v<Stream, TlsStream>;
    request.peer_certificate_der = peer_der_;
    bool keep_alive = cfg.keep_alive && raw.keep_alive() && !stopping_;
    request.body = std::move(raw.body());

    const bool may_block = core_->config.handler_may_block;
    auto [ctx, cancel] = WithCancelCause(core_->root);
    Exchange<Stream> exchange(stream_, strand_, request, write_deadline, keep_alive, !may_block);
    bool handler_ok;
    if (may_block) {
      StartWatch(cancel);
      handler_ok = co_await RunOnPool(ctx, request, exchange);
    } else {
      // Nothing else runs on this connection meanwhile, so there is no client to watch for.
      handler_ok = RunHandler(*core_, ctx, request, exchange);
    }

    bool open = keep_alive && !client_gone_;
    if (exchange.streaming()) {
      if (!handler_ok) {
        open = false;  // the client sees a body cut short rather than a false end
      } else {
        co_await exchange.FinishStream();
      }
    } else if (!exchange.failed() && !client_gone_) {
      co_await exchange.SendWhole(!handler_ok);
    }
    if (exchange.failed() || exchange.must_close()) open = false;
    open = open && !client_gone_ && !stopping_;
    if (!open && !WatchDone()) {
      lowest().cancel();
      co_await AwaitWatch();
    }
    cancel(Canceled);
    co_return open;
  }

  std::shared_ptr<ServerCore> core_;
  std::shared_ptr<ListenerState> listener_;
  Stream stream_;
  Strand strand_;
  asio::steady_timer idle_timer_;
  std::string remote_;
  std::string peer_der_;
  beast::flat_buffer buffer_;
  std::list<std::weak_ptr<ConnectionBase>>::iterator registration_;
  bool handshake_done_ = false;
  bool idle_ = false;
  bool stopping_ = false;
  std::weak_ptr<Watch> watch_;
  bool client_gone_ = false;
};

}  // namespace peldor::base::http::engine
