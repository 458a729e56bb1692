// The handling of one request on the engine's connections over plain TCP, instantiated here alone.
#include "base/http/server/connection_serve.h"

namespace peldor::base::http::engine {

template asio::awaitable<void> Connection<TcpStream>::AwaitWatch();
template asio::awaitable<void> Connection<TcpStream>::Reply(bhttp::status, std::string_view);
template asio::awaitable<bool> Connection<TcpStream>::Serve(bhttp::request<bhttp::string_body>);

}  // namespace peldor::base::http::engine
