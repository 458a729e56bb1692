// The server engine's connection serving one request: the handler's run (on the I/O thread or on
// the pool, with the read that watches for the client leaving) and the answers. Included only by
// the files that instantiate it for one stream each. Internal to the engine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/http/server/connection.h"

namespace peldor::base::http::engine {

template <class Stream>
asio::awaitable<void> Connection<Stream>::AwaitWatch() {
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

template <class Stream>
void Connection<Stream>::StartWatch(CancelCauseFunc cancel) {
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

template <class Stream>
asio::awaitable<bool> Connection<Stream>::RunOnPool(const Context& ctx, const Request& request,
                                                    ResponseWriter& w) {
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

template <class Stream>
asio::awaitable<void> Connection<Stream>::Reply(bhttp::status status, std::string_view text) {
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

template <class Stream>
asio::awaitable<bool> Connection<Stream>::Serve(bhttp::request<bhttp::string_body> raw) {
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
  request.remote_address = ends_.remote;
  request.local_address = ends_.local;
  request.tls = Tls();
  request.peer_certificate_der = peer_der_;
  bool keep_alive = cfg.keep_alive && raw.keep_alive() && !stopping_;
  request.body = std::move(raw.body());

  const bool may_block =
      core_->config.handler_may_block ||
      (core_->config.request_may_block && core_->config.request_may_block(request));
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
  if (exchange.aborted()) {
    // What was flushed goes out without the last chunk, then the connection closes.
    if (exchange.streaming()) co_await exchange.FinishStream();
    open = false;
  } else if (exchange.streaming()) {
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

}  // namespace peldor::base::http::engine
