// The websocket client's dialing machinery: the parts of a URL, the connection holders and the
// two handshakes (a websocket one and a raw upgrade). Plain and TLS connections run over one
// type-erased ByteStream, so Beast's templates are compiled once for both; each heavy part has a
// file of its own: the connect with the proxy tunnel and TLS handshake (open.cc), the websocket
// connection (conn.cc) and its handshake (dial_messages.cc), the raw connection (raw.cc) and its
// upgrade (dial_raw.cc). Internal to the websocket client.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/asio/beast_websocket.h"
#include "base/http/stream/byte_stream.h"
#include "base/http/websocket/websocket.h"

namespace peldor::base::http::wsdial {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The compression a dial offers when it offers any.
inline constexpr std::string_view kDeflateOffer =
    "permessage-deflate; server_no_context_takeover; client_no_context_takeover";

struct Endpoint {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;       // path and query
  std::string host_header;  // as the Host field carries it
  std::string user, password;
};

// The error a dial ends with: the caller's context ending comes first, then a handshake that ran
// out of its own time, then whatever the handshake reported.
Error DialError(const Context& ctx, const Error& dialEnded, Error err);

// Splits "scheme://[user[:password]@]host[:port][/path]" for the websocket and proxy schemes.
Result<Endpoint> ParseUrl(std::string_view url, bool proxy);

// Standard base64 of the bytes.
std::string Base64(const void* data, std::size_t n);

// The Sec-WebSocket-Accept value that answers `key`.
std::string AcceptKey(const std::string& key);

// "<what>: <the error's message>".
Error NetError(const std::string& what, const boost::system::error_code& ec);

// The TLS client context of a wss dial: TLS 1.2 and later, the host's name verified against the
// given roots (or the system's), unless verification is switched off.
std::unique_ptr<asio::ssl::context> TlsContext(const WsDialOptions& options,
                                               const std::string& host);

// The handshake answer as the caller sees it.
void CopyResponse(const bhttp::response<bhttp::string_body>& res, WsHandshakeResponse& out);

// The thread a connection's network side runs on.
struct IoThread {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  std::thread thread{[this] { io.run(); }};

  ~IoThread() { Stop(); }

  void Stop() {
    if (!thread.joinable()) return;
    work.reset();
    io.stop();
    thread.join();
  }
};

// `op`, marking `ended` on the connection's thread as it finishes, however it finishes.
template <class T>
asio::awaitable<T> MarkingItsEnd(asio::awaitable<T> op, std::shared_ptr<bool> ended) {
  struct Mark {
    std::shared_ptr<bool> ended;
    ~Mark() { *ended = true; }
  } mark{std::move(ended)};
  co_return co_await std::move(op);
}

// Runs `op` on the connection's thread and waits for it; the end of `ctx` runs `abort` there,
// which must make the operation finish (by closing the socket). A context that ends just as the
// operation finishes posts its abort too late: it then finds the operation over and leaves the
// connection to the operations after it.
template <class T>
T RunBounded(IoThread& io, const Context& ctx, asio::awaitable<T> op, std::function<void()> abort) {
  auto ended = std::make_shared<bool>(false);
  std::future<T> result =
      asio::co_spawn(io.io, MarkingItsEnd(std::move(op), ended), asio::use_future);
  DoneCallback watch = ctx.OnDone([&io, abort, ended] {
    asio::post(io.io, [abort, ended] {
      if (!*ended) abort();
    });
  });
  result.wait();
  watch.Stop();
  return result.get();
}

// A new stream on `io` for the target: TLS (with its context kept in `tls`) for wss, else plain.
ByteStream NewStream(asio::io_context& io, const WsDialOptions& options, const Endpoint& target,
                     std::unique_ptr<asio::ssl::context>& tls);

// Connects the stream's TCP layer to the target, through the proxy's tunnel when there is one,
// then makes the TLS handshake for wss. `aborted` is the holder's flag: an abort that comes while
// the name is resolved finds no socket to close, so the connect must not start after it.
asio::awaitable<Error> Open(ByteStream& stream, const Endpoint& target,
                            std::optional<Endpoint> proxy, const bool& aborted);

// A websocket connection on its own I/O thread.
class Conn final : public WsConn {
 public:
  Conn(std::unique_ptr<IoThread> io, std::unique_ptr<asio::ssl::context> tls, ByteStream stream)
      : io_(std::move(io)), tls_(std::move(tls)), ws_(std::move(stream)) {}
  ~Conn() override;

  websocket::stream<ByteStream>& ws() { return ws_; }
  IoThread& io() { return *io_; }
  void set_extensions(std::string e) { extensions_ = std::move(e); }

  Error WriteText(const Context& ctx, std::string_view text) override;
  Result<std::string> Read(const Context& ctx) override;
  Error WriteClose(int code, std::string_view reason) override;
  Error Close() override;
  std::string Extensions() const override { return extensions_; }

  // Closes the socket; on the connection's thread only.
  void Abort();
  const bool& aborted() const { return aborted_; }

 private:
  std::unique_ptr<IoThread> io_;
  std::unique_ptr<asio::ssl::context> tls_;
  websocket::stream<ByteStream> ws_;
  std::atomic<bool> close_sent_ = false;
  std::string extensions_;
  bool aborted_ = false;  // on the connection's thread only
};

// The raw stream of an upgrade on its own I/O thread.
class Raw final : public RawConn {
 public:
  Raw(std::unique_ptr<IoThread> io, std::unique_ptr<asio::ssl::context> tls, ByteStream stream)
      : io_(std::move(io)), tls_(std::move(tls)), next_(std::move(stream)) {}
  ~Raw() override;

  ByteStream& next() { return next_; }
  IoThread& io() { return *io_; }
  void set_buffered(std::string b) { buffered_ = std::move(b); }

  Result<std::string> Read(const Context& ctx, std::size_t max) override;
  Error Write(const Context& ctx, std::string_view bytes) override;
  void Close() override;

  // Closes the socket; on the connection's thread only.
  void Abort();
  const bool& aborted() const { return aborted_; }

 private:
  std::unique_ptr<IoThread> io_;
  std::unique_ptr<asio::ssl::context> tls_;
  ByteStream next_;
  std::string buffered_;
  bool aborted_ = false;  // on the connection's thread only
};

// Dials a connection holder (Conn or Raw): makes it on its own I/O thread with its stream (and,
// for wss, the TLS context the stream uses), runs `handshake(holder, target, proxy, &options,
// &response)` there within the handshake timeout, the end of `ctx` or of the timeout aborting it,
// and hands the holder over when the handshake succeeded.
template <class Holder, class Result, class Handshake>
WsDialResult<Result> DialHolder(const Context& ctx, const Endpoint& target,
                                std::optional<Endpoint> proxy, const WsDialOptions& options,
                                Handshake handshake) {
  auto io = std::make_unique<IoThread>();
  std::unique_ptr<asio::ssl::context> tls;
  ByteStream stream = NewStream(io->io, options, target, tls);
  auto conn = std::make_unique<Holder>(std::move(io), std::move(tls), std::move(stream));
  WsDialResult<Result> out;
  auto [dial_ctx, cancel] = WithTimeout(ctx, options.handshake_timeout);
  Holder* c = conn.get();
  Error err = RunBounded<Error>(c->io(), dial_ctx,
                                handshake(c, target, std::move(proxy), &options, &out.response),
                                [c] { c->Abort(); });
  Error dial_end = dial_ctx.Err();
  cancel();
  out.err = DialError(ctx, dial_end, std::move(err));
  if (!out.err) out.conn = std::move(conn);
  return out;
}

// A websocket connection, or the raw stream of an upgrade, to the parsed target.
WsDialResult<WsConn> DialMessages(const Context& ctx, const Endpoint& target,
                                  std::optional<Endpoint> proxy, const WsDialOptions& options);
WsDialResult<RawConn> DialRaw(const Context& ctx, const Endpoint& target,
                              std::optional<Endpoint> proxy, const WsDialOptions& options);

}  // namespace peldor::base::http::wsdial
