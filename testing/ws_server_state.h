// The websocket stand-in's state, shared by the files that make up the stand-in: the accept loop
// (ws_server.cc) and the sessions (ws_server_session.cc), which run over a type-erased stream so
// that plain and TLS sessions share one copy of Beast's code. Internal to WsServer.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/asio/beast_websocket.h"
#include "base/http/stream/byte_stream.h"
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

  asio::awaitable<void> Accept();
  // A session over plain TCP, and one over TLS after its handshake.
  asio::awaitable<void> PlainSession(tcp::socket socket);
  asio::awaitable<void> SecureSession(tcp::socket socket);
  // Either session after the TLS handshake: the upgrade, then the messages or the raw bytes.
  asio::awaitable<void> Session(base::http::ByteStream stream);
  asio::awaitable<void> Raw(base::http::ByteStream& stream, beast::flat_buffer& buffer,
                            const http::request<http::string_body>& req);

  bool Wait(std::chrono::milliseconds limit, auto done) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, done);
  }
};

}  // namespace peldor::testing
