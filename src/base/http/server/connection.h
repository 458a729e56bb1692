// One HTTP/1.1 connection of the server engine over plain TCP or over a ByteStream (TLS, unix
// socket). Its two heavy halves are defined apart and instantiated per stream in files of their
// own, so no file has to compile a whole connection: the request loop (connection_read.h, in
// connection_tcp.cc and connection_erased.cc) and the handling of one request with its answers
// (connection_serve.h, in connection_tcp_serve.cc and connection_erased_serve.cc). Internal to
// the engine.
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
             Stream stream, Strand strand, Ends ends)
      : core_(std::move(core)),
        listener_(std::move(listener)),
        stream_(std::move(stream)),
        strand_(strand),
        idle_timer_(strand_),
        ends_(std::move(ends)) {}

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
  static constexpr bool kErased = std::is_same_v<Stream, ByteStream>;
  using Lowest =
      std::remove_reference_t<decltype(beast::get_lowest_layer(std::declval<Stream&>()))>;

  Lowest& lowest() { return beast::get_lowest_layer(stream_); }

  void Finish() {
    if constexpr (kErased) {
      stream_.shutdown();
    } else {
      boost::system::error_code ignored;
      lowest().socket().shutdown(Lowest::protocol_type::socket::shutdown_both, ignored);
    }
    lowest().close();
    auto listener = listener_;
    asio::post(listener->strand, [listener] {
      listener->CountOpen(-1);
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
  asio::awaitable<void> AwaitWatch();

  // Starts the read that watches the connection while a handler runs: an end of stream means the
  // client left and cancels the handler's context. Bytes that arrive instead (a pipelined
  // request) stay in the buffer for the next round.
  void StartWatch(CancelCauseFunc cancel);

  // Runs the handler on the pool of handler threads and resumes on the strand when it returns;
  // the result is RunHandler's. The request, context and writer live in the suspended caller.
  asio::awaitable<bool> RunOnPool(const Context& ctx, const Request& request, ResponseWriter& w);

  // Answers a request the connection refuses, then the connection closes.
  asio::awaitable<void> Reply(bhttp::status status, std::string_view text);

  bool Tls() {
    if constexpr (kErased) {
      return stream_.tls();
    } else {
      return false;
    }
  }

  // The TLS handshake, which also keeps the client's certificate; sets handshake_done_.
  asio::awaitable<void> Handshake();

  // The request loop: reads each request within the limits and serves it.
  asio::awaitable<void> Run();

  // Runs the handler for one request and answers; true when the connection stays open.
  asio::awaitable<bool> Serve(bhttp::request<bhttp::string_body> raw);

  std::shared_ptr<ServerCore> core_;
  std::shared_ptr<ListenerState> listener_;
  Stream stream_;
  Strand strand_;
  asio::steady_timer idle_timer_;
  Ends ends_;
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
