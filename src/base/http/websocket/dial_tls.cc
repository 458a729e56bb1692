// The websocket client's websocket handshake over TLS, instantiated here alone.
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

WsDialResult<WsConn> DialMessagesTls(const Context& ctx, const Endpoint& target,
                                     std::optional<Endpoint> proxy, const WsDialOptions& options) {
  return DialMessages<TlsStream>(ctx, target, std::move(proxy), options);
}

}  // namespace peldor::base::http::wsdial
