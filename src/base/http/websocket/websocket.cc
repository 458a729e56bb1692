#include "base/http/websocket/websocket.h"

#include "base/http/proxy.h"
#include "base/http/websocket/dial.h"

namespace peldor::base::http {

const Error ErrCloseSent = Error::New("websocket: close sent");
const Error ErrFlateTrailingBytes =
    Error::New("websocket: internal error, unexpected bytes at end of flate stream");

namespace {

using namespace wsdial;

Result<std::optional<Endpoint>> ChooseProxy(std::string_view url, const WsDialOptions& options) {
  std::string proxy = options.proxy_url;
  if (proxy.empty() && options.proxy_from_environment) {
    proxy = ProxyEnvironment::Read().ProxyFor(url);
  }
  if (proxy.empty()) return {std::nullopt, {}};
  auto [p, err] = ParseUrl(proxy, true);
  if (err) return {std::nullopt, err};
  return {p, {}};
}

template <class Conn, class DialParsed>
WsDialResult<Conn> Dial(const Context& ctx, std::string_view url, const WsDialOptions& options,
                        DialParsed dial) {
  auto [target, err] = ParseUrl(url, false);
  if (err) return {nullptr, {}, err};
  auto [proxy, perr] = ChooseProxy(url, options);
  if (perr) return {nullptr, {}, perr};
  return dial(ctx, target, proxy, options);
}

}  // namespace

WsDialResult<WsConn> DialWebsocket(const Context& ctx, std::string_view url,
                                   const WsDialOptions& options) {
  return Dial<WsConn>(ctx, url, options, DialMessages);
}

WsDialResult<RawConn> DialWebsocketRaw(const Context& ctx, std::string_view url,
                                       const WsDialOptions& options) {
  return Dial<RawConn>(ctx, url, options, DialRaw);
}

}  // namespace peldor::base::http
