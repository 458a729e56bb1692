// The websocket client's connect and raw upgrade over plain TCP, instantiated here alone.
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

template asio::awaitable<Error> Open(beast::tcp_stream&, const Endpoint&, std::optional<Endpoint>);

WsDialResult<RawConn> DialRawPlain(const Context& ctx, const Endpoint& target,
                                   std::optional<Endpoint> proxy, const WsDialOptions& options) {
  return DialRaw<beast::tcp_stream>(ctx, target, std::move(proxy), options);
}

}  // namespace peldor::base::http::wsdial
