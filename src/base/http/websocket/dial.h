// The websocket client's dialing machinery: the parts of a URL, the connection holders for plain
// and TLS streams and the two handshakes (a websocket one and a raw upgrade). The templates are
// the client's heaviest code, so each is instantiated in a file of its own per stream: the
// websocket connection in conn_plain.cc and conn_tls.cc, its handshake in dial_plain.cc and
// dial_tls.cc, the connect (with the proxy tunnel and TLS handshake) and the raw upgrade in
// dial_raw_plain.cc and dial_raw_tls.cc. Internal to the websocket client.
#pragma once

#include <openssl/rand.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/asio/beast_websocket.h"
#include "base/http/websocket/websocket.h"

namespace peldor::base::http::wsdial {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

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

// Runs `op` on the connection's thread and waits for it; the end of `ctx` runs `abort` there,
// which must make the operation finish (by closing the socket).
template <class T>
T RunBounded(IoThread& io, const Context& ctx, asio::awaitable<T> op, std::function<void()> abort) {
  std::future<T> result = asio::co_spawn(io.io, std::move(op), asio::use_future);
  DoneCallback watch = ctx.OnDone([&io, abort] { asio::post(io.io, abort); });
  result.wait();
  watch.Stop();
  return result.get();
}

// Connects the lowest layer to the target, through the proxy's tunnel when there is one, then
// makes the TLS handshake for wss.
template <class Next>
asio::awaitable<Error> Open(Next& next, const Endpoint& target, std::optional<Endpoint> proxy) {
  beast::tcp_stream& tcp = beast::get_lowest_layer(next);
  const Endpoint& first = proxy ? *proxy : target;
  tcp::resolver resolver(tcp.get_executor());
  auto [rec, results] = co_await resolver.async_resolve(first.host, first.port, kTuple);
  if (rec) co_return NetError("dial tcp " + first.host + ":" + first.port, rec);
  auto [cec, ep] = co_await tcp.async_connect(results, kTuple);
  if (cec) co_return NetError("dial tcp " + first.host + ":" + first.port, cec);
  tcp.socket().set_option(tcp::no_delay(true));

  if (proxy) {
    std::string authority = target.host.find(':') != std::string::npos
                                ? "[" + target.host + "]:" + target.port
                                : target.host + ":" + target.port;
    bhttp::request<bhttp::empty_body> req{bhttp::verb::connect, authority, 11};
    req.set(bhttp::field::host, authority);
    if (!proxy->user.empty()) {
      std::string credentials = proxy->user + ":" + proxy->password;
      req.set(bhttp::field::proxy_authorization,
              "Basic " + Base64(credentials.data(), credentials.size()));
    }
    auto [wec, wn] = co_await bhttp::async_write(tcp, req, kTuple);
    if (wec) co_return NetError("proxy CONNECT", wec);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::empty_body> parser;
    parser.skip(true);  // a successful CONNECT answer has no body: the tunnel follows
    auto [pec, pn] = co_await bhttp::async_read_header(tcp, buffer, parser, kTuple);
    if (pec) co_return NetError("proxy CONNECT", pec);
    if (parser.get().result_int() != 200) {
      co_return Error::New("proxy CONNECT: " + std::to_string(parser.get().result_int()) + " " +
                           std::string(parser.get().reason()));
    }
  }

  if constexpr (std::is_same_v<Next, TlsStream>) {
    unsigned char ip[16];
    bool literal = inet_pton(AF_INET, target.host.c_str(), ip) == 1 ||
                   inet_pton(AF_INET6, target.host.c_str(), ip) == 1;
    if (!literal) {
      SSL_ctrl(next.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
               const_cast<char*>(target.host.c_str()));
    }
    auto [hec] = co_await next.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (hec) co_return NetError("tls handshake", hec);
  }
  co_return Error();
}

extern template asio::awaitable<Error> Open(beast::tcp_stream&, const Endpoint&,
                                            std::optional<Endpoint>);
extern template asio::awaitable<Error> Open(TlsStream&, const Endpoint&, std::optional<Endpoint>);

template <class Next>
class Conn final : public WsConn {
 public:
  template <class... Args>
  explicit Conn(std::unique_ptr<IoThread> io, std::unique_ptr<asio::ssl::context> tls,
                Args&&... args)
      : io_(std::move(io)), tls_(std::move(tls)), ws_(std::forward<Args>(args)...) {}

  ~Conn() override {
    Close();
    io_->Stop();
  }

  websocket::stream<Next>& ws() { return ws_; }
  IoThread& io() { return *io_; }
  void set_extensions(std::string e) { extensions_ = std::move(e); }

  Error WriteText(const Context& ctx, std::string_view text) override {
    if (close_sent_) return ErrCloseSent;
    std::string copy(text);
    return RunBounded<Error>(
        *io_, ctx,
        [](Conn* self, std::string message) -> asio::awaitable<Error> {
          self->ws_.text(true);
          auto [ec, n] = co_await self->ws_.async_write(asio::buffer(message), kTuple);
          if (ec) co_return NetError("websocket write", ec);
          co_return Error();
        }(this, std::move(copy)),
        [this] { Abort(); });
  }

  Result<std::string> Read(const Context& ctx) override {
    return RunBounded<Result<std::string>>(
        *io_, ctx,
        [](Conn* self) -> asio::awaitable<Result<std::string>> {
          beast::flat_buffer buffer;
          auto [ec, n] = co_await self->ws_.async_read(buffer, kTuple);
          if (ec == websocket::error::closed) {
            const auto& reason = self->ws_.reason();
            std::string text = "websocket: close " + std::to_string(reason.code);
            if (!reason.reason.empty())
              text += ": " + std::string(reason.reason.data(), reason.reason.size());
            co_return Result<std::string>{{}, Error::New(text)};
          }
          if (ec) co_return Result<std::string>{{}, NetError("websocket read", ec)};
          co_return Result<std::string>{beast::buffers_to_string(buffer.data()), {}};
        }(this),
        [this] { Abort(); });
  }

  Error WriteClose(int code, std::string_view reason) override {
    if (close_sent_.exchange(true)) return ErrCloseSent;
    websocket::close_reason why;
    why.code = static_cast<std::uint16_t>(code);
    why.reason.assign(reason.data(), std::min<std::size_t>(reason.size(), why.reason.max_size()));
    // Only the close frame is sent; the peer's answer is read by whoever reads.
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(10));
    Error err = RunBounded<Error>(
        *io_, ctx,
        [](Conn* self, websocket::close_reason r) -> asio::awaitable<Error> {
          auto [ec] = co_await self->ws_.async_close(r, kTuple);
          if (ec && ec != websocket::error::closed && ec != asio::error::eof) {
            co_return NetError("websocket close", ec);
          }
          co_return Error();
        }(this, why),
        [this] { Abort(); });
    cancel();
    return err;
  }

  void Close() override {
    std::promise<void> done;
    asio::post(io_->io, [&] {
      Abort();
      done.set_value();
    });
    done.get_future().wait();
  }

  std::string Extensions() const override { return extensions_; }

  // Closes the socket; on the connection's thread only.
  void Abort() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

 private:
  std::unique_ptr<IoThread> io_;
  std::unique_ptr<asio::ssl::context> tls_;
  websocket::stream<Next> ws_;
  std::atomic<bool> close_sent_ = false;
  std::string extensions_;
};

extern template class Conn<beast::tcp_stream>;
extern template class Conn<TlsStream>;

template <class Next>
class Raw final : public RawConn {
 public:
  template <class... Args>
  explicit Raw(std::unique_ptr<IoThread> io, std::unique_ptr<asio::ssl::context> tls,
               Args&&... args)
      : io_(std::move(io)), tls_(std::move(tls)), next_(std::forward<Args>(args)...) {}

  ~Raw() override {
    Close();
    io_->Stop();
  }

  Next& next() { return next_; }
  IoThread& io() { return *io_; }
  void set_buffered(std::string b) { buffered_ = std::move(b); }

  Result<std::string> Read(const Context& ctx, std::size_t max) override {
    if (!buffered_.empty()) {
      std::string out = buffered_.substr(0, max);
      buffered_.erase(0, out.size());
      return {out, {}};
    }
    return RunBounded<Result<std::string>>(
        *io_, ctx,
        [](Raw* self, std::size_t limit) -> asio::awaitable<Result<std::string>> {
          std::string out(limit, '\0');
          auto [ec, n] = co_await self->next_.async_read_some(asio::buffer(out), kTuple);
          if (ec) co_return Result<std::string>{{}, NetError("read", ec)};
          out.resize(n);
          co_return Result<std::string>{std::move(out), {}};
        }(this, std::max<std::size_t>(1, max)),
        [this] { Abort(); });
  }

  Error Write(const Context& ctx, std::string_view bytes) override {
    std::string copy(bytes);
    return RunBounded<Error>(
        *io_, ctx,
        [](Raw* self, std::string data) -> asio::awaitable<Error> {
          auto [ec, n] = co_await asio::async_write(self->next_, asio::buffer(data), kTuple);
          if (ec) co_return NetError("write", ec);
          co_return Error();
        }(this, std::move(copy)),
        [this] { Abort(); });
  }

  void Close() override {
    std::promise<void> done;
    asio::post(io_->io, [&] {
      Abort();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Closes the socket; on the connection's thread only.
  void Abort() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(next_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(next_).close();
  }

 private:
  std::unique_ptr<IoThread> io_;
  std::unique_ptr<asio::ssl::context> tls_;
  Next next_;
  std::string buffered_;
};

// A connection holder on its own I/O thread, with a TLS context when the stream is TLS.
template <template <class> class Holder, class Next>
std::unique_ptr<Holder<Next>> NewHolder(const WsDialOptions& options, const Endpoint& target) {
  auto io = std::make_unique<IoThread>();
  auto executor = io->io.get_executor();
  if constexpr (std::is_same_v<Next, TlsStream>) {
    auto tls = TlsContext(options, target.host);
    asio::ssl::context& tls_ref = *tls;
    return std::make_unique<Holder<Next>>(std::move(io), std::move(tls), executor, tls_ref);
  } else {
    return std::make_unique<Holder<Next>>(std::move(io), nullptr, executor);
  }
}

template <class Next>
WsDialResult<WsConn> DialMessages(const Context& ctx, const Endpoint& target,
                                  std::optional<Endpoint> proxy, const WsDialOptions& options) {
  std::unique_ptr<Conn<Next>> conn = NewHolder<Conn, Next>(options, target);
  WsDialResult<WsConn> out;
  auto [dial_ctx, cancel] = WithTimeout(ctx, options.handshake_timeout);
  Conn<Next>* c = conn.get();
  Error err = RunBounded<Error>(
      c->io(), dial_ctx,
      [](Conn<Next>* self, Endpoint t, std::optional<Endpoint> p, const WsDialOptions* opts,
         WsHandshakeResponse* response) -> asio::awaitable<Error> {
        auto& ws = self->ws();
        if (Error e = co_await Open(ws.next_layer(), t, p)) co_return e;
        websocket::permessage_deflate pmd;
        pmd.client_enable = opts->compression;
        pmd.server_no_context_takeover = true;
        pmd.client_no_context_takeover = true;
        ws.set_option(pmd);
        Header extra = opts->header;
        ws.set_option(websocket::stream_base::decorator([extra](websocket::request_type& req) {
          for (const auto& [name, value] : extra.Fields()) req.set(name, value);
        }));
        websocket::response_type res;
        auto [ec] = co_await ws.async_handshake(res, t.host_header, t.target, kTuple);
        // An answer arrived when the handshake succeeded or failed on its content.
        bool answered =
            !ec || ec.category() == websocket::make_error_code(websocket::error::closed).category();
        if (answered) CopyResponse(res, *response);
        if (ec) {
          if (answered && res.result_int() != 101) {
            co_return Error::New("websocket: bad handshake (" + std::to_string(res.result_int()) +
                                 " " + std::string(res.reason()) + ")");
          }
          co_return NetError("websocket handshake", ec);
        }
        self->set_extensions(std::string(res[bhttp::field::sec_websocket_extensions]));
        co_return Error();
      }(c, target, proxy, &options, &out.response),
      [c] { c->Abort(); });
  Error dial_end = dial_ctx.Err();
  cancel();
  out.err = DialError(ctx, dial_end, std::move(err));
  if (!out.err) out.conn = std::move(conn);
  return out;
}

template <class Next>
WsDialResult<RawConn> DialRaw(const Context& ctx, const Endpoint& target,
                              std::optional<Endpoint> proxy, const WsDialOptions& options) {
  std::unique_ptr<Raw<Next>> conn = NewHolder<Raw, Next>(options, target);
  WsDialResult<RawConn> out;
  auto [dial_ctx, cancel] = WithTimeout(ctx, options.handshake_timeout);
  Raw<Next>* c = conn.get();
  Error err = RunBounded<Error>(
      c->io(), dial_ctx,
      [](Raw<Next>* self, Endpoint t, std::optional<Endpoint> p, const WsDialOptions* opts,
         WsHandshakeResponse* response) -> asio::awaitable<Error> {
        auto& next = self->next();
        if (Error e = co_await Open(next, t, p)) co_return e;
        unsigned char nonce[16];
        RAND_bytes(nonce, sizeof nonce);
        std::string key = Base64(nonce, sizeof nonce);
        bhttp::request<bhttp::empty_body> req{bhttp::verb::get, t.target, 11};
        req.set(bhttp::field::host, t.host_header);
        req.set(bhttp::field::upgrade, "websocket");
        req.set(bhttp::field::connection, "Upgrade");
        req.set(bhttp::field::sec_websocket_key, key);
        req.set(bhttp::field::sec_websocket_version, "13");
        for (const auto& [name, value] : opts->header.Fields()) req.set(name, value);
        auto [wec, wn] = co_await bhttp::async_write(next, req, kTuple);
        if (wec) co_return NetError("websocket handshake", wec);
        beast::flat_buffer buffer;
        bhttp::response_parser<bhttp::string_body> parser;
        auto [rec, rn] = co_await bhttp::async_read(next, buffer, parser, kTuple);
        if (rec) co_return NetError("websocket handshake", rec);
        const auto& res = parser.get();
        CopyResponse(res, *response);
        if (res.result_int() != 101 || !beast::iequals(res[bhttp::field::upgrade], "websocket") ||
            res[bhttp::field::sec_websocket_accept] != AcceptKey(key)) {
          co_return Error::New("websocket: bad handshake (" + std::to_string(res.result_int()) +
                               " " + std::string(res.reason()) + ")");
        }
        // Bytes the server sent straight after its answer belong to the stream.
        self->set_buffered(beast::buffers_to_string(buffer.data()));
        co_return Error();
      }(c, target, proxy, &options, &out.response),
      [c] { c->Abort(); });
  Error dial_end = dial_ctx.Err();
  cancel();
  out.err = DialError(ctx, dial_end, std::move(err));
  if (!out.err) out.conn = std::move(conn);
  return out;
}

// The dials of one stream kind: a websocket connection, or the raw stream of an upgrade.
WsDialResult<WsConn> DialMessagesPlain(const Context& ctx, const Endpoint& target,
                                       std::optional<Endpoint> proxy, const WsDialOptions& options);
WsDialResult<WsConn> DialMessagesTls(const Context& ctx, const Endpoint& target,
                                     std::optional<Endpoint> proxy, const WsDialOptions& options);
WsDialResult<RawConn> DialRawPlain(const Context& ctx, const Endpoint& target,
                                   std::optional<Endpoint> proxy, const WsDialOptions& options);
WsDialResult<RawConn> DialRawTls(const Context& ctx, const Endpoint& target,
                                 std::optional<Endpoint> proxy, const WsDialOptions& options);

}  // namespace peldor::base::http::wsdial
