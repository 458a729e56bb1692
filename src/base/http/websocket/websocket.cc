#include "base/http/websocket/websocket.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <future>
#include <thread>

#include "base/http/proxy.h"

namespace peldor::base::http {

const Error ErrCloseSent = Error::New("websocket: close sent");

namespace {

// The error a dial ends with: the caller's context ending comes first, then a handshake that ran
// out of its own time, then whatever the handshake reported.
Error DialError(const Context& ctx, const Error& dialEnded, Error err) {
  if (Error ended = ctx.Err()) return Error::Wrap(ended, "websocket dial: " + ended.Text());
  if (err && dialEnded) return Error::Wrap(err, "websocket dial: handshake timed out");
  return err;
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct Endpoint {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;       // path and query
  std::string host_header;  // as the Host field carries it
  std::string user, password;
};

// Splits "scheme://[user[:password]@]host[:port][/path]" for the websocket and proxy schemes.
Result<Endpoint> ParseUrl(std::string_view url, bool proxy) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos)
    return {{}, Error::New("malformed url \"" + std::string(url) + "\"")};
  std::string scheme(url.substr(0, sep));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Endpoint e;
  if (proxy ? scheme != "http" : (scheme != "ws" && scheme != "wss")) {
    return {{},
            Error::New("unsupported scheme \"" + scheme + "\" in \"" + std::string(url) + "\"")};
  }
  e.tls = scheme == "wss";
  std::string_view rest = url.substr(sep + 3);
  auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  e.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (e.target.front() == '?') e.target = "/" + e.target;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    auto colon = info.find(':');
    e.user = std::string(info.substr(0, colon));
    if (colon != std::string_view::npos) e.password = std::string(info.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    e.host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size()) e.port = std::string(authority.substr(close + 2));
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    e.host = std::string(authority.substr(0, colon));
    e.port = std::string(authority.substr(colon + 1));
  } else {
    e.host = std::string(authority);
  }
  e.host_header = std::string(authority);
  if (e.port.empty()) e.port = e.tls ? "443" : "80";
  if (e.host.empty()) return {{}, Error::New("missing host in \"" + std::string(url) + "\"")};
  return {e, {}};
}

std::string Base64(const void* data, std::size_t n) {
  std::string out(beast::detail::base64::encoded_size(n), '\0');
  out.resize(beast::detail::base64::encode(out.data(), data, n));
  return out;
}

std::string AcceptKey(const std::string& key) {
  std::string input = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(input.data(), input.size(), digest, &n, EVP_sha1(), nullptr);
  return Base64(digest, n);
}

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

Error NetError(const std::string& what, const boost::system::error_code& ec) {
  return Error::New(what + ": " + ec.message());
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

std::unique_ptr<asio::ssl::context> TlsContext(const WsDialOptions& options,
                                               const std::string& host) {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  if (options.insecure_skip_verify) {
    ctx->set_verify_mode(asio::ssl::verify_none);
    return ctx;
  }
  if (options.roots_pem.empty()) {
    ctx->set_default_verify_paths();
  } else {
    boost::system::error_code ignored;
    ctx->add_certificate_authority(asio::buffer(options.roots_pem), ignored);
  }
  ctx->set_verify_mode(asio::ssl::verify_peer);
  ctx->set_verify_callback(asio::ssl::host_name_verification(host));
  return ctx;
}

Result<std::optional<Endpoint>> ChooseProxy(std::string_view url, const WsDialOptions& options) {
  std::string proxy = options.proxy_url;
  if (proxy.empty() && options.proxy_from_environment) {
    proxy = ProxyEnvironment::Read().ProxyFor(url);
  }
  if (proxy.empty()) return {std::nullopt, {}};
  auto [p, err] = ParseUrl(proxy, true);
  if (err) return {std::nullopt, err};
  return {p, {}};
}

void CopyResponse(const bhttp::response<bhttp::string_body>& res, WsHandshakeResponse& out) {
  out.status = res.result_int();
  out.reason = std::string(res.reason());
  out.header = Header();
  for (const auto& f : res) out.header.Add(f.name_string(), f.value());
  out.body = res.body();
}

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

template <class Conn, class Plain, class Secure>
WsDialResult<Conn> Dial(const Context& ctx, std::string_view url, const WsDialOptions& options,
                        Plain plain, Secure secure) {
  auto [target, err] = ParseUrl(url, false);
  if (err) return {nullptr, {}, err};
  auto [proxy, perr] = ChooseProxy(url, options);
  if (perr) return {nullptr, {}, perr};
  return target.tls ? secure(ctx, target, proxy, options) : plain(ctx, target, proxy, options);
}

}  // namespace

WsDialResult<WsConn> DialWebsocket(const Context& ctx, std::string_view url,
                                   const WsDialOptions& options) {
  return Dial<WsConn>(ctx, url, options, DialMessages<beast::tcp_stream>, DialMessages<TlsStream>);
}

WsDialResult<RawConn> DialWebsocketRaw(const Context& ctx, std::string_view url,
                                       const WsDialOptions& options) {
  return Dial<RawConn>(ctx, url, options, DialRaw<beast::tcp_stream>, DialRaw<TlsStream>);
}

}  // namespace peldor::base::http
