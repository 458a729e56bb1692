/*
 * Supplies the steps both kinds of dial share, from reading a URL to wording the final error.
 * ParseUrl turns a URL into an Endpoint, whose host and port serve the connect and whose target
 * and host_header serve the upgrade request. DialHolder then calls NewStream, which has TlsContext
 * build the verification rules for a wss target, and passes the outcome through DialError at the
 * end. The functions keep no state between calls.
 */
#include <openssl/evp.h>

#include "base/http/url_escape.h"
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

// The error a dial ends with: the caller's context ending comes first, then a handshake that ran
// out of its own time, then whatever the handshake reported.
Error DialError(const Context& ctx, const Error& dialEnded, Error err) {
  // Checked even when the handshake succeeded: a caller whose context has ended gets an error and
  // no connection.
  if (Error ended = ctx.Err()) return Error::Wrap(ended, "websocket dial: " + ended.Text());
  // Needs both: a handshake that succeeded just as its time ran out is kept, and one that failed
  // in time keeps its own error.
  if (err && dialEnded) return Error::Wrap(err, "websocket dial: handshake timed out");
  return err;
}

namespace {

// The URL as error texts may show it: a password in its user information becomes "xxxxx".
std::string Redacted(std::string_view url) {
  auto sep = url.find("://");
  std::size_t start = sep == std::string_view::npos ? 0 : sep + 3;
  auto end = url.find_first_of("/?#", start);
  auto at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(url);
  auto colon = url.substr(0, at).find(':', start);
  if (colon == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "xxxxx" + std::string(url.substr(at));
}

}  // namespace

// Splits "scheme://[user[:password]@]host[:port][/path]" for the websocket and proxy schemes.
Result<Endpoint> ParseUrl(std::string_view url, bool proxy) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos)
    return {{}, Error::New("malformed url \"" + Redacted(url) + "\"")};
  std::string scheme(url.substr(0, sep));
  // Schemes are case-insensitive: "WSS" must select TLS just as "wss" does.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Endpoint e;
  if (proxy ? scheme != "http" : (scheme != "ws" && scheme != "wss")) {
    return {{}, Error::New("unsupported scheme \"" + scheme + "\" in \"" + Redacted(url) + "\"")};
  }
  e.tls = scheme == "wss";
  std::string_view rest = url.substr(sep + 3);
  auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  e.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // A request target must start with a slash, so "?a=1" becomes "/?a=1".
  if (e.target.front() == '?') e.target = "/" + e.target;
  // The last "@" ends the user information and the first colon inside it ends the user, so
  // "u:a:b@c@host" gives the user "u", the password "a:b@c" and the host "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    auto colon = info.find(':');
    // URLs carry them percent-encoded ("p%40ss" for "p@ss").
    auto [user, uerr] = Unescape(info.substr(0, colon), false);
    auto [password, perr] = colon == std::string_view::npos
                                ? Result<std::string>{}
                                : Unescape(info.substr(colon + 1), false);
    if (uerr || perr) {
      return {{}, Error::New("invalid user information in \"" + Redacted(url) + "\"")};
    }
    e.user = std::move(user);
    e.password = std::move(password);
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    // For "[::1]:8080" the bracket closes at index 4: the host is the three characters from index
    // 1, "::1", and the port starts at index 6, past the colon.
    auto close = authority.find(']');
    e.host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size()) e.port = std::string(authority.substr(close + 2));
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    e.host = std::string(authority.substr(0, colon));
    e.port = std::string(authority.substr(colon + 1));
  } else {
    e.host = std::string(authority);
  }
  // Taken after the user information is cut off and before the default port is filled in, so it
  // keeps the brackets and names a port just when the URL did.
  e.host_header = std::string(authority);
  if (e.port.empty()) e.port = e.tls ? "443" : "80";
  if (e.host.empty()) return {{}, Error::New("missing host in \"" + Redacted(url) + "\"")};
  return {e, {}};
}

std::string Base64(const void* data, std::size_t n) {
  std::string out(beast::detail::base64::encoded_size(n), '\0');
  // The string is first sized for the padded result, then cut to the count the encoder reports.
  out.resize(beast::detail::base64::encode(out.data(), data, n));
  return out;
}

std::string AcceptKey(const std::string& key) {
  std::string input = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // SHA-1 gives 20 bytes, so the encoded value has 28 characters.
  EVP_Digest(input.data(), input.size(), digest, &n, EVP_sha1(), nullptr);
  return Base64(digest, n);
}

Error NetError(const std::string& what, const boost::system::error_code& ec) {
  return Error::New(what + ": " + ec.message());
}

std::unique_ptr<asio::ssl::context> TlsContext(const WsDialOptions& options,
                                               const std::string& host) {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  if (options.insecure_skip_verify) {
    ctx->set_verify_mode(asio::ssl::verify_none);
    return ctx;
  }
  // Given roots replace the system's; they are not added to them.
  if (options.roots_pem.empty()) {
    ctx->set_default_verify_paths();
  } else {
    boost::system::error_code ignored;
    ctx->add_certificate_authority(asio::buffer(options.roots_pem), ignored);
  }
  ctx->set_verify_mode(asio::ssl::verify_peer);
  // A valid chain alone is not enough: the certificate must also name this host.
  ctx->set_verify_callback(asio::ssl::host_name_verification(host));
  return ctx;
}

void CopyResponse(const bhttp::response<bhttp::string_body>& res, WsHandshakeResponse& out) {
  out.status = res.result_int();
  out.reason = std::string(res.reason());
  // Starts from an empty header, so no field of an earlier answer remains.
  out.header = Header();
  for (const auto& f : res) out.header.Add(f.name_string(), f.value());
  out.body = res.body();
}

ByteStream NewStream(asio::io_context& io, const WsDialOptions& options, const Endpoint& target,
                     std::unique_ptr<asio::ssl::context>& tls) {
  beast::tcp_stream tcp(io.get_executor());
  if (!target.tls) return ByteStream::Tcp(std::move(tcp));
  // The stream refers to this context, so the caller must keep it alive longer. Both holders
  // declare tls_ before their stream, which destroys the stream first.
  tls = TlsContext(options, target.host);
  return ByteStream::Tls(ByteStream::TlsStream(std::move(tcp), *tls));
}

}  // namespace peldor::base::http::wsdial
