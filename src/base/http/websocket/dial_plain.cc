// The websocket client's websocket handshake over plain TCP, instantiated here alone.
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

WsDialResult<WsConn> DialMessagesPlain(const Context& ctx, const Endpoint& target,
                                       std::optional<Endpoint> proxy,
                                       const WsDialOptions& options) {
  return DialMessages<beast::tcp_stream>(ctx, target, std::move(proxy), options);
}

}  // namespace peldor::base::http::wsdial
