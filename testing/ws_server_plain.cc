// The websocket stand-in's sessions over plain TCP, instantiated here alone.
#include "testing/ws_server_state.h"

namespace peldor::testing {

asio::awaitable<void> WsServer::State::PlainSession(tcp::socket socket) {
  co_await Session(std::move(socket));
}

}  // namespace peldor::testing
