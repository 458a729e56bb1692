// The websocket stand-in's sessions over TLS, instantiated here alone.
#include "testing/ws_server_state.h"

namespace peldor::testing {

asio::awaitable<void> WsServer::State::SecureSession(beast::ssl_stream<tcp::socket> stream) {
  auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kWsTuple);
  if (ec) co_return;
  co_await Session(std::move(stream));
}

}  // namespace peldor::testing
