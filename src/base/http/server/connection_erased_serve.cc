// The handling of one request on the engine's connections over a ByteStream (TLS and unix
// sockets), instantiated here alone.
#include "base/http/server/connection_serve.h"

namespace peldor::base::http::engine {

template asio::awaitable<void> Connection<ByteStream>::AwaitWatch();
template asio::awaitable<void> Connection<ByteStream>::Reply(bhttp::status, std::string_view);
template asio::awaitable<bool> Connection<ByteStream>::Serve(bhttp::request<bhttp::string_body>);

}  // namespace peldor::base::http::engine
