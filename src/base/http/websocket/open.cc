// The websocket client's connect: the TCP connection, the proxy's tunnel and the TLS handshake.
#include <arpa/inet.h>

#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

// The stream, target and flag are references, so the awaiting coroutine must keep them alive until
// this one finishes.
asio::awaitable<Error> Open(ByteStream& stream, const Endpoint& target,
                            std::optional<Endpoint> proxy, const bool& aborted) {
  beast::tcp_stream& tcp = *stream.tcp();
  // With a proxy, its name is the one resolved and connected to here; the target's name goes to
  // the proxy unresolved.
  const Endpoint& first = proxy ? *proxy : target;
  tcp::resolver resolver(tcp.get_executor());
  auto [rec, results] = co_await resolver.async_resolve(first.host, first.port, kTuple);
  if (rec) co_return NetError("dial tcp " + first.host + ":" + first.port, rec);
  if (aborted) {
    co_return NetError("dial tcp " + first.host + ":" + first.port, asio::error::operation_aborted);
  }
  auto [cec, ep] = co_await tcp.async_connect(results, kTuple);
  if (cec) co_return NetError("dial tcp " + first.host + ":" + first.port, cec);
  // Sends small messages at once instead of holding them back to be merged with later ones.
  tcp.socket().set_option(tcp::no_delay(true));

  if (proxy) {
    // The host is stored without brackets or port, so a colon in it means an IPv6 address: "::1"
    // with port 443 becomes "[::1]:443".
    std::string authority = target.host.find(':') != std::string::npos
                                ? "[" + target.host + "]:" + target.port
                                : target.host + ":" + target.port;
    bhttp::request<bhttp::empty_body> req{bhttp::verb::connect, authority, 11};
    req.set(bhttp::field::host, authority);
    // Without a user no credentials are sent, even if a password is set.
    if (!proxy->user.empty()) {
      std::string credentials = proxy->user + ":" + proxy->password;
      req.set(bhttp::field::proxy_authorization,
              "Basic " + Base64(credentials.data(), credentials.size()));
    }
    auto [wec, wn] = co_await bhttp::async_write(tcp, req, kTuple);
    if (wec) co_return NetError("proxy CONNECT", wec);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::empty_body> parser;
    parser.skip(true);  // a successful CONNECT answer has no body: the tunnel follows
    auto [pec, pn] = co_await bhttp::async_read_header(tcp, buffer, parser, kTuple);
    if (pec) co_return NetError("proxy CONNECT", pec);
    if (parser.get().result_int() != 200) {
      co_return Error::New("proxy CONNECT: " + std::to_string(parser.get().result_int()) + " " +
                           std::string(parser.get().reason()));
    }
  }

  // TLS starts only after the tunnel stands, so it runs with the target itself and the proxy
  // passes on encrypted bytes.
  if (stream.tls()) {
    unsigned char ip[16];
    bool literal = inet_pton(AF_INET, target.host.c_str(), ip) == 1 ||
                   inet_pton(AF_INET6, target.host.c_str(), ip) == 1;
    // The server name extension carries host names only, so it is left out for IPv4 and IPv6
    // literals.
    if (!literal) {
      SSL_ctrl(stream.ssl(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
               const_cast<char*>(target.host.c_str()));
    }
    auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (hec) co_return NetError("tls handshake", hec);
  }
  co_return Error();
}

}  // namespace peldor::base::http::wsdial
