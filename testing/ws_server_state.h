// The websocket stand-in's state and its sessions, shared by the files that make up the stand-in:
// the sessions are instantiated per stream in ws_server_plain.cc and ws_server_tls.cc, the
// heaviest code of the test stand-ins. Internal to WsServer.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/asio/beast_websocket.h"
#include "testing/ws_server.h"

namespace peldor::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

inline constexpr auto kWsTuple = asio::as_tuple(asio::use_awaitable);

// The Sec-WebSocket-Accept value that answers `key`.
std::string WsAcceptKey(std::string_view key);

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
        WsAcceptKey(req[http::field::sec_websocket_key]) + "\r\n\r\n" + options.raw_greeting;
    auto [wec, wn] = co_await asio::async_write(stream, asio::buffer(answer), kWsTuple);
    if (wec) co_return;
    if (buffer.size() > 0) {
      std::string early = beast::buffers_to_string(buffer.data());
      Record([&] { raw_received += early; });
    }
    char chunk[4096];
    for (;;) {
      auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk), kWsTuple);
      if (ec) co_return;
      Record([&] { raw_received.append(chunk, n); });
    }
  }

  template <class Stream>
  asio::awaitable<void> Session(Stream stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    auto [ec, n] = co_await http::async_read(stream, buffer, req, kWsTuple);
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
      co_await http::async_write(stream, res, kWsTuple);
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
    auto [aec] = co_await ws.async_accept(req, kWsTuple);
    if (aec) co_return;
    for (;;) {
      beast::flat_buffer message;
      auto [rec, rn] = co_await ws.async_read(message, kWsTuple);
      if (rec == websocket::error::closed) {
        Record([&] { close_codes.push_back(ws.reason().code); });
        co_return;
      }
      if (rec) co_return;
      std::string text = beast::buffers_to_string(message.data());
      Record([&] { messages.push_back(text); });
      ws.text(ws.got_text());
      auto [wec, wn] = co_await ws.async_write(message.data(), kWsTuple);
      if (wec) co_return;
    }
  }

  asio::awaitable<void> Accept();
  // A session over plain TCP, and one over TLS after its handshake; each in a file of its own.
  asio::awaitable<void> PlainSession(tcp::socket socket);
  asio::awaitable<void> SecureSession(beast::ssl_stream<tcp::socket> stream);

  bool Wait(std::chrono::milliseconds limit, auto done) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, done);
  }
};

}  // namespace peldor::testing
