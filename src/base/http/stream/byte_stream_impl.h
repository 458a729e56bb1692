// One kind of ByteStream: the Beast stream it holds and how it maps the stream's operations.
// Included only by the file of each kind (byte_stream_tcp.cc, byte_stream_tls.cc,
// byte_stream_unix.cc), so each kind's Asio and Beast code is compiled once.
#pragma once

#include <boost/asio/compose.hpp>
#include <boost/asio/coroutine.hpp>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/asio/beast_websocket.h"
#include "base/http/stream/byte_stream.h"

namespace peldor::base::http {

template <class Stream>
class ByteStreamOf final : public ByteStream::Impl {
 public:
  explicit ByteStreamOf(Stream stream) : stream_(std::move(stream)) {}

  ByteStream::executor_type Executor() override { return stream_.get_executor(); }

  void ReadSome(const ByteStream::MutableBuffers& buffers, ByteStream::IoHandler handler,
                bool continuation) override {
    stream_.async_read_some(buffers, Bound(std::move(handler), continuation));
  }

  void WriteSome(const ByteStream::ConstBuffers& buffers, ByteStream::IoHandler handler,
                 bool continuation) override {
    stream_.async_write_some(buffers, Bound(std::move(handler), continuation));
  }

  void Handshake(boost::asio::ssl::stream_base::handshake_type type,
                 ByteStream::DoneHandler handler) override {
    if constexpr (kTls) {
      stream_.async_handshake(type, Bound(std::move(handler)));
    } else {
      boost::asio::post(stream_.get_executor(), [handler = std::move(handler)]() mutable {
        std::move(handler)(boost::system::error_code());
      });
    }
  }

  void CloseNotify(ByteStream::DoneHandler handler) override {
    if constexpr (kTls) {
      SSL* ssl = stream_.native_handle();
      if ((SSL_get_shutdown(ssl) & SSL_SENT_SHUTDOWN) == 0) {
        // With the peer's alert taken as received, the shutdown completes once ours is written
        // instead of reading on for the answer.
        SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_RECEIVED_SHUTDOWN);
        stream_.async_shutdown(Bound(std::move(handler)));
        return;
      }
    }
    boost::asio::post(stream_.get_executor(), [handler = std::move(handler)]() mutable {
      std::move(handler)(boost::system::error_code());
    });
  }

  SSL* Ssl() override {
    if constexpr (kTls) {
      return stream_.native_handle();
    } else {
      return nullptr;
    }
  }

  ByteStream::TcpStream* Tcp() override {
    if constexpr (std::is_same_v<Lowest, ByteStream::TcpStream>) {
      return &lowest();
    } else {
      return nullptr;
    }
  }

  void ExpiresAfter(std::chrono::steady_clock::duration d) override { lowest().expires_after(d); }
  void ExpiresAt(std::chrono::steady_clock::time_point t) override { lowest().expires_at(t); }
  void ExpiresNever() override { lowest().expires_never(); }
  void Cancel() override { lowest().cancel(); }

  void Shutdown() override {
    boost::system::error_code ignored;
    lowest().socket().shutdown(Lowest::protocol_type::socket::shutdown_both, ignored);
  }

  void Close() override { lowest().close(); }

  void Teardown(boost::beast::role_type role, boost::system::error_code& ec) override {
    using boost::beast::websocket::teardown;
    teardown(role, stream_, ec);
  }

  void AsyncTeardown(boost::beast::role_type role, ByteStream::DoneHandler handler) override {
    if constexpr (kTls) {
      auto bound = Bound(std::move(handler));
      boost::asio::async_compose<decltype(bound), void(boost::system::error_code)>(
          tlsTeardownOp{{}, stream_, role, {}}, bound, stream_);
    } else {
      using boost::beast::websocket::async_teardown;
      async_teardown(role, stream_, Bound(std::move(handler)));
    }
  }

 private:
  static constexpr bool kTls = std::is_same_v<Stream, ByteStream::TlsStream>;
  using Lowest =
      std::remove_reference_t<decltype(boost::beast::get_lowest_layer(std::declval<Stream&>()))>;

  Lowest& lowest() { return boost::beast::get_lowest_layer(stream_); }

  // Beast's teardown of its TLS stream, written again on the stream's public operations: the TLS
  // close, then the teardown of the layer below. Clang takes Beast's friend declaration of it and
  // its definition for two functions, so a call to it is ambiguous there.
  struct tlsTeardownOp : boost::asio::coroutine {
    Stream& stream;
    boost::beast::role_type role;
    boost::system::error_code first;

    template <class Self>
    void operator()(Self& self, boost::system::error_code ec = {}) {
      BOOST_ASIO_CORO_REENTER(*this) {
        self.reset_cancellation_state(boost::asio::enable_total_cancellation());
        BOOST_ASIO_CORO_YIELD stream.async_shutdown(std::move(self));
        first = ec;
        BOOST_ASIO_CORO_YIELD {
          using boost::beast::websocket::async_teardown;
          async_teardown(role, stream.next_layer(), std::move(self));
        }
        self.complete(first ? first : ec);
      }
    }
  };

  // A type-erased handler as the stream's operations take it. They post completions to the
  // handler's executor, and the one Asio gives a type-erased handler cannot take a post (Boost
  // 1.81); the caller's executor is the stream's (its strand or its only thread), so the handler
  // runs there. The cancellation slot stays the caller's; the allocator is Asio's default, whose
  // per-thread recycling the type-erased handler's own allocator would bypass.
  template <class Handler>
  class BoundHandler {
   public:
    using executor_type = ByteStream::executor_type;
    using cancellation_slot_type = typename Handler::cancellation_slot_type;

    BoundHandler(Handler handler, executor_type executor, bool continuation)
        : handler_(std::move(handler)),
          executor_(std::move(executor)),
          continuation_(continuation) {}

    executor_type get_executor() const noexcept { return executor_; }
    cancellation_slot_type get_cancellation_slot() const noexcept {
      return handler_.get_cancellation_slot();
    }

    template <class... Args>
    void operator()(Args&&... args) {
      std::move(handler_)(std::forward<Args>(args)...);
    }

    friend bool asio_handler_is_continuation(BoundHandler* h) { return h->continuation_; }

   private:
    Handler handler_;
    executor_type executor_;
    bool continuation_;
  };

  template <class Handler>
  BoundHandler<Handler> Bound(Handler handler, bool continuation = false) {
    return BoundHandler<Handler>(std::move(handler), stream_.get_executor(), continuation);
  }

  Stream stream_;
};

}  // namespace peldor::base::http
