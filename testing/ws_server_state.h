// The websocket stand-in's state, shared by the files that make up the stand-in: the accept loop
// (ws_server.cc) and the sessions (ws_server_session.cc), which run over a type-erased stream so
// that plain and TLS sessions share one copy of Beast's code. Internal to WsServer.
#pragma once

#include <condition_variable>
#include <map>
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
  std::size_t message_count = 0;
  std::vector<std::size_t> message_connections;  // the handshake index of each message
  std::vector<std::pair<std::string, int>> refused_paths;
  std::vector<int> close_codes;
  std::string raw_received;
  std::map<std::size_t, std::string> raw_received_on;  // by handshake index
  int raw_rejected_lines = 0;
  std::size_t open_connections = 0;
  std::thread thread;

  // An open websocket connection; touched on the I/O thread only.
  struct Live {
    explicit Live(asio::io_context& io) : closed(io, asio::steady_timer::time_point::max()) {}
    websocket::stream<base::http::ByteStream>* ws = nullptr;
    // The 101 answer or an echo is being written: a close must wait, as Beast runs one write at
    // a time.
    bool writing = false;
    int pending_close = 0;  // a close code to send once that write is done
    bool close_sent = false;
    bool closing = false;       // the close operation has not finished
    asio::steady_timer closed;  // cancelled when it has
  };
  std::vector<std::shared_ptr<Live>> live;
  bool holding = false;
  std::vector<asio::steady_timer*> held;

  // Sends a close message on `l`'s connection (not while an echo is being written).
  void StartClose(const std::shared_ptr<Live>& l, int code);
  asio::awaitable<void> Close(std::shared_ptr<Live> l, int code);
  // Waits while upgrades are held.
  asio::awaitable<void> WaitReleased();

  template <class F>
  void Record(F f) {
    {
      std::lock_guard lock(mu);
      f();
    }
    changed.notify_all();
  }

  asio::awaitable<void> Accept();
  // Runs an accepted connection's session and counts it open until the session ends.
  asio::awaitable<void> Counted(asio::awaitable<void> session);
  // A session over plain TCP, and one over TLS after its handshake.
  asio::awaitable<void> PlainSession(tcp::socket socket);
  asio::awaitable<void> SecureSession(tcp::socket socket);
  // Either session after the TLS handshake: the upgrade, then the messages or the raw bytes.
  asio::awaitable<void> Session(base::http::ByteStream stream);
  asio::awaitable<void> Raw(base::http::ByteStream& stream, beast::flat_buffer& buffer,
                            const http::request<http::string_body>& req, std::size_t connection);
  // Raw mode: keeps bytes received on `connection`.
  void RecordRaw(std::size_t connection, std::string_view bytes);
  // Raw mode: whether the connection goes on after `received`, all the client sent so far; on
  // the arrival of the first line this checks it and sends what follows it.
  asio::awaitable<bool> AfterRawBytes(base::http::ByteStream& stream, std::string_view received,
                                      bool& first_line_seen, std::size_t connection);
  // Accepts the upgrade on a connection that counts as live from before its 101 answer, so that
  // a SendClose made as soon as the client's dial returns reaches it.
  asio::awaitable<void> Upgrade(websocket::stream<base::http::ByteStream>& ws,
                                const http::request<http::string_body>& req,
                                std::size_t connection);
  asio::awaitable<void> Messages(websocket::stream<base::http::ByteStream>& ws,
                                 std::size_t connection, std::shared_ptr<Live> self);
  // The status that refuses an upgrade to `target`, or 0.
  int RefusalFor(std::string_view target);

  bool Wait(std::chrono::milliseconds limit, auto done) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, done);
  }
};

}  // namespace peldor::testing
