// The handling of one request on the engine's connections over TLS, instantiated here alone.
#include "base/http/server/connection_serve.h"

namespace peldor::base::http::engine {

template asio::awaitable<void> Connection<TlsStream>::AwaitWatch();
template asio::awaitable<void> Connection<TlsStream>::Reply(bhttp::status, std::string_view);
template asio::awaitable<bool> Connection<TlsStream>::Serve(bhttp::request<bhttp::string_body>);

}  // namespace peldor::base::http::engine
