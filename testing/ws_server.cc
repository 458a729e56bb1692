#include "testing/ws_server.h"

#include <openssl/evp.h>

#include <boost/beast/core/detail/base64.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/asio/beast_websocket.h"

namespace peldor::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

std::string AcceptKey(std::string_view key) {
  std::string input = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(input.data(), input.size(), digest, &n, EVP_sha1(), nullptr);
  std::string out(beast::detail::base64::encoded_size(n), '\0');
  out.resize(beast::detail::base64::encode(out.data(), digest, n));
  return out;
}

}  // namespace

struct WsServer::State {
  WsServerOptions options;
  asio::io_context io;
  std::unique_ptr<asio::ssl::context> tls;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  mutable std::mutex mu;
  std::condition_variable changed;
  std::vector<WsHandshake> handshakes;
  std::vector<std::string> messages;
  std::vector<int> close_codes;
  std::string raw_received;
  std::thread thread;

  template <class F>
  void Record(F f) {
    {
      std::lock_guard lock(mu);
      f();
    }
    changed.notify_all();
  }

  template <class Stream>
  asio::awaitable<void> Raw(Stream& stream, beast::flat_buffer& buffer,
                            const http::request<http::string_body>& req) {
    std::string answer =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        AcceptKey(req[http::field::sec_websocket_key]) + "\r\n\r\n" + options.raw_greeting;
    auto [wec, wn] = co_await asio::async_write(stream, asio::buffer(answer), kTuple);
    if (wec) co_return;
    if (buffer.size() > 0) {
      std::string early = beast::buffers_to_string(buffer.data());
      Record([&] { raw_received += early; });
    }
    char chunk[4096];
    for (;;) {
      auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk), kTuple);
      if (ec) co_return;
      Record([&] { raw_received.append(chunk, n); });
    }
  }

  template <class Stream>
  asio::awaitable<void> Session(Stream stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    auto [ec, n] = co_await http::async_read(stream, buffer, req, kTuple);
    if (ec) co_return;
    WsHandshake seen;
    seen.target = std::string(req.target());
    seen.offered_extensions = std::string(req[http::field::sec_websocket_extensions]);
    for (const auto& field : req) {
      seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    Record([&] { handshakes.push_back(seen); });

    if (!options.required_authorization.empty() &&
        req[http::field::authorization] != options.required_authorization) {
      http::response<http::string_body> res{http::status::unauthorized, 11};
      res.body() = "unauthorized\n";
      res.prepare_payload();
      co_await http::async_write(stream, res, kTuple);
      co_return;
    }
    if (options.raw) {
      co_await Raw(stream, buffer, req);
      co_return;
    }
    websocket::stream<Stream> ws(std::move(stream));
    websocket::permessage_deflate pmd;
    pmd.server_enable = true;
    pmd.client_enable = true;
    ws.set_option(pmd);
    auto [aec] = co_await ws.async_accept(req, kTuple);
    if (aec) co_return;
    for (;;) {
      beast::flat_buffer message;
      auto [rec, rn] = co_await ws.async_read(message, kTuple);
      if (rec == websocket::error::closed) {
        Record([&] { close_codes.push_back(ws.reason().code); });
        co_return;
      }
      if (rec) co_return;
      std::string text = beast::buffers_to_string(message.data());
      Record([&] { messages.push_back(text); });
      ws.text(ws.got_text());
      auto [wec, wn] = co_await ws.async_write(message.data(), kTuple);
      if (wec) co_return;
    }
  }

  asio::awaitable<void> Accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kTuple);
      if (ec) co_return;
      if (tls) {
        beast::ssl_stream<tcp::socket> stream(std::move(socket), *tls);
        asio::co_spawn(io, SecureSession(std::move(stream)), asio::detached);
      } else {
        asio::co_spawn(io, Session(std::move(socket)), asio::detached);
      }
    }
  }

  asio::awaitable<void> SecureSession(beast::ssl_stream<tcp::socket> stream) {
    auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTuple);
    if (ec) co_return;
    co_await Session(std::move(stream));
  }

  bool Wait(std::chrono::milliseconds limit, auto done) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, done);
  }
};

WsServer::WsServer(WsServerOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  if (!state_->options.cert_path.empty()) {
    state_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(state_->options.cert_path);
    state_->tls->use_private_key_file(state_->options.key_path, asio::ssl::context::pem);
  }
  asio::co_spawn(state_->io, state_->Accept(), asio::detached);
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

WsServer::~WsServer() {
  state_->io.stop();
  state_->thread.join();
}

int WsServer::Port() const { return state_->acceptor.local_endpoint().port(); }

std::string WsServer::Url(const std::string& path) const {
  return std::string(state_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(Port()) + path;
}

std::vector<WsHandshake> WsServer::Handshakes() const {
  std::lock_guard lock(state_->mu);
  return state_->handshakes;
}

std::vector<std::string> WsServer::Messages() const {
  std::lock_guard lock(state_->mu);
  return state_->messages;
}

std::vector<int> WsServer::CloseCodes() const {
  std::lock_guard lock(state_->mu);
  return state_->close_codes;
}

std::string WsServer::RawReceived() const {
  std::lock_guard lock(state_->mu);
  return state_->raw_received;
}

bool WsServer::WaitMessages(std::size_t n, std::chrono::milliseconds limit) {
  return state_->Wait(limit, [&] { return state_->messages.size() >= n; });
}

bool WsServer::WaitCloseCodes(std::size_t n, std::chrono::milliseconds limit) {
  return state_->Wait(limit, [&] { return state_->close_codes.size() >= n; });
}

bool WsServer::WaitRaw(std::size_t bytes, std::chrono::milliseconds limit) {
  return state_->Wait(limit, [&] { return state_->raw_received.size() >= bytes; });
}

}  // namespace peldor::testing
