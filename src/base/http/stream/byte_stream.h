// A connected byte stream of any kind (plain TCP, TLS over TCP, a unix socket) behind one type.
// The HTTP and websocket code runs over this type, so Beast's templates are compiled once for
// all kinds of connection instead of once per kind; each kind's own code is compiled once, in a
// file of this package. It meets Asio's AsyncReadStream and AsyncWriteStream and Beast's
// websocket teardown, and carries the timeouts of the Beast stream below it.
//
// A ByteStream is used from one strand at a time, like the stream it holds. Moving it keeps the
// operations in flight: they belong to the stream below, which does not move.
#pragma once

#include <openssl/ssl.h>

#include <array>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/detail/handler_cont_helpers.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>

#include "base/asio/beast_http.h"

namespace peldor::base::http {

class ByteStream {
 public:
  using executor_type = boost::asio::any_io_executor;
  using TcpStream = boost::beast::tcp_stream;
  using TlsStream = boost::beast::ssl_stream<TcpStream>;
  using UnixStream = boost::beast::basic_stream<boost::asio::local::stream_protocol>;
  using IoHandler =
      boost::asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;
  using DoneHandler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

  // The first buffers of a sequence, as many as one system call takes at a time. A read or write
  // of "some" bytes may stop short of the whole sequence, so the rest is left to the next call.
  template <class Buffer>
  class Buffers {
   public:
    template <class Sequence>
    explicit Buffers(const Sequence& sequence) {
      auto end = boost::asio::buffer_sequence_end(sequence);
      for (auto it = boost::asio::buffer_sequence_begin(sequence);
           it != end && count_ < items_.size(); ++it) {
        items_[count_++] = Buffer(*it);
      }
    }
    const Buffer* begin() const { return items_.data(); }
    const Buffer* end() const { return items_.data() + count_; }

   private:
    std::array<Buffer, 64> items_{};
    std::size_t count_ = 0;
  };
  using MutableBuffers = Buffers<boost::asio::mutable_buffer>;
  using ConstBuffers = Buffers<boost::asio::const_buffer>;

  // What each kind of stream does; defined per kind in byte_stream_impl.h.
  class Impl {
   public:
    virtual ~Impl() = default;
    virtual executor_type Executor() = 0;
    // `continuation` is the handler's own answer, which the type-erased handler loses: Asio runs
    // a continuation's completion on the same thread without waking another.
    virtual void ReadSome(const MutableBuffers& buffers, IoHandler handler, bool continuation) = 0;
    virtual void WriteSome(const ConstBuffers& buffers, IoHandler handler, bool continuation) = 0;
    virtual void Handshake(boost::asio::ssl::stream_base::handshake_type type,
                           DoneHandler handler) = 0;
    virtual void CloseNotify(DoneHandler handler) = 0;
    virtual SSL* Ssl() = 0;
    virtual TcpStream* Tcp() = 0;
    virtual void ExpiresAfter(std::chrono::steady_clock::duration d) = 0;
    virtual void ExpiresAt(std::chrono::steady_clock::time_point t) = 0;
    virtual void ExpiresNever() = 0;
    virtual void Cancel() = 0;
    virtual void Shutdown() = 0;
    virtual void Close() = 0;
    virtual void Teardown(boost::beast::role_type role, boost::system::error_code& ec) = 0;
    virtual void AsyncTeardown(boost::beast::role_type role, DoneHandler handler) = 0;
  };

  static ByteStream Tcp(TcpStream stream);
  static ByteStream Tls(TlsStream stream);
  static ByteStream Unix(UnixStream stream);

  executor_type get_executor() { return impl_->Executor(); }

  template <class MutableBufferSequence, class Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [impl = impl_.get()](auto handler, const MutableBuffers& b) {
          bool continuation = boost_asio_handler_cont_helpers::is_continuation(handler);
          impl->ReadSome(b, IoHandler(std::move(handler)), continuation);
        },
        token, MutableBuffers(buffers));
  }

  template <class ConstBufferSequence, class Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [impl = impl_.get()](auto handler, const ConstBuffers& b) {
          bool continuation = boost_asio_handler_cont_helpers::is_continuation(handler);
          impl->WriteSome(b, IoHandler(std::move(handler)), continuation);
        },
        token, ConstBuffers(buffers));
  }

  // The TLS handshake; a plain stream completes it at once.
  template <class Token>
  auto async_handshake(boost::asio::ssl::stream_base::handshake_type type, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [impl = impl_.get(), type](auto handler) {
          impl->Handshake(type, DoneHandler(std::move(handler)));
        },
        token);
  }

  // Sends the TLS close alert, without waiting for the peer's, unless one was sent already; a
  // plain stream completes it at once. The stream stays open: closing it is the caller's.
  template <class Token>
  auto async_close_notify(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [impl = impl_.get()](auto handler) { impl->CloseNotify(DoneHandler(std::move(handler))); },
        token);
  }

  // The TLS session, for the peer's certificate; null on a plain stream.
  SSL* ssl() { return impl_->Ssl(); }
  bool tls() { return ssl() != nullptr; }
  // The TCP stream at the bottom, to connect it (through a proxy) before any TLS handshake; null
  // on a unix socket.
  TcpStream* tcp() { return impl_->Tcp(); }

  // The time limit of the operations on the stream, as Beast's streams keep it: an operation
  // still running at the limit ends with beast::error::timeout and closes the stream.
  void expires_after(std::chrono::steady_clock::duration d) { impl_->ExpiresAfter(d); }
  void expires_at(std::chrono::steady_clock::time_point t) { impl_->ExpiresAt(t); }
  void expires_never() { impl_->ExpiresNever(); }

  // Ends the operations in flight with operation_aborted.
  void cancel() { impl_->Cancel(); }
  // Shuts the socket down both ways, errors ignored (the peer may already be gone).
  void shutdown() { impl_->Shutdown(); }
  void close() { impl_->Close(); }

  // Beast's websocket stream closes and ends the connection under it through these.
  friend void beast_close_socket(ByteStream& stream) { stream.close(); }
  friend void teardown(boost::beast::role_type role, ByteStream& stream,
                       boost::system::error_code& ec) {
    stream.impl_->Teardown(role, ec);
  }
  template <class TeardownHandler>
  friend void async_teardown(boost::beast::role_type role, ByteStream& stream,
                             TeardownHandler&& handler) {
    stream.impl_->AsyncTeardown(role, DoneHandler(std::forward<TeardownHandler>(handler)));
  }

 private:
  explicit ByteStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

  std::unique_ptr<Impl> impl_;
};

}  // namespace peldor::base::http
