// The websocket client's connect and raw upgrade over TLS, instantiated here alone.
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

template asio::awaitable<Error> Open(TlsStream&, const Endpoint&, std::optional<Endpoint>);

WsDialResult<RawConn> DialRawTls(const Context& ctx, const Endpoint& target,
                                 std::optional<Endpoint> proxy, const WsDialOptions& options) {
  return DialRaw<TlsStream>(ctx, target, std::move(proxy), options);
}

}  // namespace peldor::base::http::wsdial
