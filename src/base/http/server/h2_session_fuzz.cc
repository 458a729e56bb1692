// Feeds arbitrary bytes to an HTTP/2 session of the server engine as what arrives on its
// connection (the client's preface included), the way a connection that chose "h2" runs it, over
// a socket pair instead of TLS. Handlers answer whole, streamed in several frames, or fail, each
// on the session's thread or, for a path under "/pool", on a pool of handler threads as one that
// may block. The session may end the connection however the input calls for, but must neither
// crash nor leak nor hang: it ends once the input has ended.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "base/http/server/h2_session.h"
#include "base/http/server/handler_pool.h"

namespace {

namespace engine = peldor::base::http::engine;
namespace http = peldor::base::http;
namespace asio = boost::asio;

void Answer(const peldor::base::Context&, const http::Request& r, http::ResponseWriter& w) {
  std::string_view path = r.path;
  if (path.starts_with("/pool")) path.remove_prefix(std::string_view("/pool").size());
  if (path == "/fail") throw std::runtime_error("handler failed");
  w.header().Set("X-Path", r.path);
  if (path == "/stream") {
    for (int i = 0; i < 3; ++i) {
      std::ignore = w.Write(r.body.empty() ? std::string("frame") : r.body);
      std::ignore = w.Flush();
    }
    return;
  }
  if (path == "/abort") {
    std::ignore = w.Write("part");
    std::ignore = w.Flush();
    w.Abort();
    return;
  }
  std::ignore = w.Write(r.body);
}

engine::ServerCore& Core() {
  static engine::ServerCore* const core = [] {
    http::ServerConfig config;
    config.handler = Answer;
    config.handler_may_block = false;
    config.request_may_block = [](const http::Request& r) { return r.path.starts_with("/pool"); };
    config.handler_threads = 4;
    auto* c = new engine::ServerCore(std::move(config));
    c->pool = new http::HandlerPool(c->config.handler_threads);
    return c;
  }();
  return *core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Everything is sent before the session starts; a socket's buffer holds this much.
  if (size > 65536) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fds[1], SHUT_WR);

  asio::io_context io;
  asio::local::stream_protocol::socket socket(io);
  socket.assign(asio::local::stream_protocol(), fds[0]);
  http::ByteStream stream = http::ByteStream::Unix(
      http::ByteStream::UnixStream(asio::local::stream_protocol::socket(std::move(socket))));
  http::ListenerConfig config;
  config.max_header_bytes = 4096;
  config.max_body_bytes = 4096;
  http::Request connection;
  connection.remote_address = "@";
  auto session =
      std::make_shared<engine::H2Session>(Core(), config, stream, io.get_executor(), connection);
  bool done = false;
  asio::co_spawn(io, session->Run(), [&](std::exception_ptr) { done = true; });
  // The session's answers are taken as they come, so its writes never wait for room.
  char sink[16384];
  while (!done) {
    io.run_one_for(std::chrono::milliseconds(10));
    while (::recv(fds[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  session.reset();
  io.run();
  ::close(fds[1]);
  return 0;
}
