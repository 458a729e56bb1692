/*
 * Builds clients and derives further ones from them. Every client gets its own cookie jar,
 * thumbprint table and web client, while derived clients share the parent's TLS trust object.
 * NewServiceClient and Tunnel both go through Derive, which copies the parent's state in a fixed
 * order: thumbprints, cookies for the target URL, then the query and the type lookup.
 */
#include "torvane/dal25/soap/client.h"

#include <boost/url/parse.hpp>
#include <cstdlib>

#include "base/gofmt/quote.h"
#include "base/http/client/client_tls.h"
#include "base/http/client/cookie_jar.h"
#include "torvane/dal25/types/registry.h"

namespace peldor::torvane::dal25::soap {
namespace {

namespace http = base::http;

std::shared_ptr<http::Client> NewWebClient(bool insecure, std::shared_ptr<http::ClientTls> tls,
                                           std::shared_ptr<Thumbprints> hosts,
                                           std::shared_ptr<http::CookieJar> jar,
                                           std::string proxy_url, const ClientOptions& options) {
  http::ClientConfig config;
  config.max_idle_conns = 100;
  config.idle_conn_timeout = std::chrono::seconds(90);
  config.connect_timeout = std::chrono::seconds(30);
  config.tls_handshake_timeout = std::chrono::seconds(10);
  config.tcp_keepalive = std::chrono::seconds(30);
  // The hook runs after the defaults, so it can override them, and before the lines below, which
  // overwrite any proxy, TLS trust, cookie jar or reply cap it set.
  if (options.Transport) options.Transport(config);
  config.proxy_url = std::move(proxy_url);
  config.tls = std::move(tls);
  if (!insecure) {
    // The lambda shares the table instead of copying it, so a thumbprint set later is found by the
    // web client already built. With verification off, no lookup is installed here.
    config.thumbprint = [hosts = std::move(hosts)](std::string_view host_port) {
      return hosts->Get(host_port);
    };
  }
  config.cookie_jar = std::move(jar);
  config.max_response_bytes = options.MaxReplyBytes;
  return http::NewClient(std::move(config));
}

// Gives `u` the host and port of `host_port` ("h", "h:8443", "[::1]:9").
void SetHostAndPort(boost::urls::url& u, std::string_view host_port) {
  auto authority = boost::urls::parse_authority(host_port);
  if (!authority) return;
  u.set_encoded_host(authority->encoded_host());
  if (authority->has_port()) {
    u.set_port(authority->port());
  } else {
    u.remove_port();
  }
}

base::Error ParseError(std::string_view text, const boost::system::error_code& ec) {
  return base::Error::New("parse " + base::gofmt::Quote(text) + ": " + ec.message());
}

}  // namespace

std::shared_ptr<Client> NewClient(boost::urls::url u, bool insecure, ClientOptions options) {
  http::ClientTlsConfig tls;
  tls.insecure_skip_verify = insecure;
  return std::shared_ptr<Client>(new Client(std::move(u), insecure, std::move(options),
                                            std::make_shared<http::ClientTls>(std::move(tls)), ""));
}

Client::Client(boost::urls::url u, bool insecure, ClientOptions options,
               std::shared_ptr<http::ClientTls> tls, std::string proxy_url)
    : options_(std::move(options)),
      u_(std::move(u)),
      k_(insecure),
      tls_(std::move(tls)),
      hosts_(std::make_shared<Thumbprints>()) {
  types::RegisterTypes();
  Types = types::Types;
  u_.remove_userinfo();
  insecureCookies_ = u_.scheme() == "http" && Getenv("TORVANE_INSECURE_COOKIES") == "true";
  jar_ = http::CookieJar::New(insecureCookies_);
  // Built last, because it takes the trust, thumbprint table and jar made above.
  web_ = NewWebClient(k_, tls_, hosts_, jar_, std::move(proxy_url), options_);
}

std::string Client::Getenv(const char* name) const {
  // A supplied function replaces the process environment entirely; there is no fallback when it
  // returns "".
  if (options_.Getenv) return options_.Getenv(name);
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

base::Result<std::shared_ptr<Client>> Client::NewServiceClient(std::string_view path,
                                                               std::string_view ns) const {
  auto parsed = boost::urls::parse_uri_reference(path);
  if (!parsed) {
    return {nullptr, base::Error::New("url.Parse(" + base::gofmt::Quote(path) +
                                      "): " + ParseError(path, parsed.error()).Text())};
  }
  boost::urls::url u = *parsed;
  if (!u.has_authority() || u.encoded_host().empty()) {
    u.set_scheme(u_.scheme());
    SetHostAndPort(u, u_.encoded_host_and_port());
  }
  return {Derive(std::move(u), ns, ""), {}};
}

std::shared_ptr<Client> Client::Derive(boost::urls::url u, std::string_view ns,
                                       std::string proxy_url) const {
  std::shared_ptr<Client> client(
      new Client(std::move(u), k_, options_, tls_, std::move(proxy_url)));
  client->Namespace = "urn:" + std::string(ns);
  // A snapshot: thumbprints set on the parent afterwards do not reach this client.
  client->hosts_->CopyFrom(*hosts_);
  // Asks the parent's jar for the cookies of the new URL, so only those it returns for that URL
  // are carried over. Without a session cookie among them, cookie_ stays empty.
  std::string target(client->u_.buffer());
  std::vector<http::Cookie> cookies = jar_->Cookies(target);
  client->jar_->SetCookies(target, cookies);
  for (const http::Cookie& cookie : client->jar_->Cookies(target)) {
    if (cookie.name == SessionCookieName) {
      client->cookie_ = cookie.value;
      break;
    }
  }
  // The parent's query replaces whatever query the given URL had, even when the parent has none.
  if (u_.has_query()) {
    client->u_.set_encoded_query(u_.encoded_query());
  } else {
    client->u_.remove_query();
  }
  client->UserAgent = UserAgent;
  // Captures the parent's lookup by value, so changing the parent's Types later has no effect
  // here. With ns "x", the name "Foo" is tried as "Foo", then as "x:Foo".
  client->Types = [parent = Types, ns = std::string(ns)](std::string_view name) {
    if (!parent) return static_cast<const base::reflect::Type*>(nullptr);
    if (const base::reflect::Type* t = parent(name)) return t;
    return parent(ns + ":" + std::string(name));
  };
  return client;
}

std::shared_ptr<Client> Client::Tunnel() const {
  // Given the parent's namespace as it stands, a service client would read "urn:urn:dal25";
  // the tunnel speaks the parent's API, so it keeps the parent's namespace and version.
  std::string_view ns = Namespace;
  if (ns.starts_with("urn:")) ns.remove_prefix(4);
  std::string port;
  for (auto param : boost::urls::url_view(u_).params()) {
    if (param.key == "TORVANE_TUNNEL_PROXY_PORT") {
      port = param.value;
      break;
    }
  }
  if (port.empty()) port = Getenv("TORVANE_TUNNEL_PROXY_PORT");
  std::string proxy =
      "http://" + std::string(u_.encoded_host()) + ":" + (port.empty() ? "80" : port);
  std::shared_ptr<Client> tunnel = Derive(u_, ns, std::move(proxy));
  // Derive does not set the version, so it is copied here.
  tunnel->Version = Version;
  // Only after Derive, which looks the cookies up by URL: they must be found under the server's
  // real host, not the tunnel's virtual one.
  SetHostAndPort(tunnel->u_, options_.TunnelHost);
  return tunnel;
}

base::Result<boost::urls::url> Client::ParseURL(std::string_view text) const {
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) return {{}, ParseError(text, parsed.error())};
  boost::urls::url u = *parsed;
  if (u.has_authority() && u.encoded_host() == "*") {
    SetHostAndPort(u, u_.encoded_host_and_port());
  }
  return {std::move(u), {}};
}

}  // namespace peldor::torvane::dal25::soap
