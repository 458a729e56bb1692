/*
 * Builds the SOAP connection in stages: newClient fills in defaults and picks password or token
 * login, the helpers work out the endpoint, its trusted roots and the credential source, and
 * connectAndLogIn runs createSelkaClient and then installReloginRoundTripper under one time limit.
 * The order matters, because the TLS settings must be in place before the first exchange and the
 * round-trippers before the first login. A failed stage ends the construction and its error is
 * returned. Callers then use the resulting dalClient, whose cookie getCookie reads and whose
 * session logout ends.
 */
#include "slthelper/dal_client.h"

#include <fmt/core.h>

#include <boost/url/parse.hpp>

#include "base/http/client/client.h"
#include "base/http/client/client_tls.h"
#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "pnet/localhost.h"
#include "slthelper/logger.h"
#include "slthelper/login_timeout.h"
#include "slthelper/relogin.h"
#include "ssolib/ssolib.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/session/keep_alive.h"

namespace peldor::slthelper {
namespace {

namespace http = base::http;
namespace soap = torvane::dal25::soap;

// Works on its own copy, so the caller's configuration stays as it was. Just the zero fields
// change: {0, 60, 0, 0} becomes {100, 60, 100, 180}.
DalClientConfig withDefaults(DalClientConfig c) {
  if (c.MaxConnsPerHost == 0) c.MaxConnsPerHost = defaultMaxConnsPerHost;
  if (c.IdleConnTimeoutSecs == 0) c.IdleConnTimeoutSecs = defaultIdleConnTimeoutSecs;
  if (c.MaxIdleConns == 0) c.MaxIdleConns = defaultMaxIdleConns;
  if (c.KeepAliveSecs == 0) c.KeepAliveSecs = defaultKeepAliveSecs;
  return c;
}

// Where a new connection reaches the management server, and whether it checks its certificate.
struct sltEndpoint {
  std::string url;
  // The only trusted authorities when not empty; the system's otherwise.
  std::vector<std::string> trustedRoots;
  bool insecure = false;
};

// The new connection's exchanges with the management server (its service content and versions,
// then the first login), within the configuration's LoginTimeout.
base::Result<std::shared_ptr<dalClient>> connectAndLogIn(
    const base::Context& ctx, const Config& config, const DalClientConfig& cfg,
    const sltEndpoint& endpoint, getCredentialsFuncType credentials, getSignerFuncType signer,
    std::shared_ptr<inventoryTelemetry> tele, base::Clock& clock) {
  return withinLoginTimeout(
      ctx, config.LoginTimeout, endpoint.url,
      [&](const base::Context& bounded) -> base::Result<std::shared_ptr<dalClient>> {
        auto [c, err] =
            createSelkaClient(bounded, cfg, endpoint.url, endpoint.trustedRoots, endpoint.insecure);
        if (err) return {nullptr, err};
        // The callable moves the sources out of the enclosing parameters, so it can do its work
        // once and is not fit for a retry.
        return installReloginRoundTripper(bounded, std::move(c), std::move(credentials),
                                          std::move(signer), std::move(tele), clock);
      });
}

base::Result<std::shared_ptr<dalClient>> newBasicAuthClient(
    const base::Context& ctx, const DalClientConfig& cfg, const Config& config,
    std::shared_ptr<inventoryTelemetry> tele, base::Clock& clock) {
  std::shared_ptr<const sltservices::SltSa> sltsa = config.Sltsa;
  auto [url, url_err] = constructSltURL(sltsa->Host, sltsa->Port);
  if (url_err) return {nullptr, url_err};
  const bool insecure = pnet::IsLocalhost(sltsa->Host);
  // The closure shares ownership of the address record, so it stays valid for re-logins long after
  // this function has returned.
  auto credentials = [sltsa] { return std::make_pair(sltsa->UserName, sltsa->Password); };
  return connectAndLogIn(ctx, config, cfg, {std::move(url), {}, insecure}, std::move(credentials),
                         nullptr, std::move(tele), clock);
}

// The agent's SAML token for the management server, asked with no role, as a bearer signer.
getSignerFuncType agentSigner(std::shared_ptr<sltdaClient> sltda,
                              std::shared_ptr<inventoryTelemetry> tele) {
  // Captures both pointers by value, since the signer source outlives this call and is used again
  // at each re-login.
  return [sltda = std::move(sltda), tele = std::move(tele)](
             const base::Context& ctx) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
    auto [token, err] = sltda->getSltSAMLToken(ctx, "");
    if (err) {
      tele->getSltSAMLTokenErrorCount->Inc(1);
      return {nullptr, err};
    }
    auto signer = std::make_shared<torvane::sts::Signer>();
    signer->Token = std::move(token);
    return {std::move(signer), {}};
  };
}

base::Result<std::shared_ptr<dalClient>> getSAMLAuthClient(const base::Context& ctx,
                                                           const DalClientConfig& cfg,
                                                           const Config& config,
                                                           std::shared_ptr<sltdaClient> sltda,
                                                           std::shared_ptr<inventoryTelemetry> tele,
                                                           base::Clock& clock) {
  if (config.RuntimeEnv == "OrlakAgentPlatform") {
    if (!sltda) return {nullptr, base::Error::New("no discovery-agent client for the token login")};
    // Waited for as long as the agent takes, outside the login's bound.
    sltEndpoint endpoint{sltda->sltInfo.EndpointURL.value_or(""), sltda->getTrustedRoots(ctx),
                         pnet::IsLocalhost(sltda->sltInfo.HostnameOrIP.value_or(""))};
    // This move comes after the endpoint is built, which still needs sltda; tele is copied, as it
    // is passed on once more below.
    getSignerFuncType signer = agentSigner(std::move(sltda), tele);
    return connectAndLogIn(ctx, config, cfg, endpoint, nullptr, std::move(signer), std::move(tele),
                           clock);
  }
  auto [url, url_err] = constructSltURL(config.Sltsa->Host, config.Sltsa->Port);
  if (url_err) return {nullptr, url_err};
  const bool insecure = pnet::IsLocalhost(config.Sltsa->Host);
  // fnGetHoKSigner is copied at this point, so a test has to replace it before calling newClient;
  // a later change does not reach this connection.
  return connectAndLogIn(ctx, config, cfg, {std::move(url), {}, insecure}, nullptr, fnGetHoKSigner,
                         std::move(tele), clock);
}

std::function<void(http::ClientConfig&)> transportOf(const DalClientConfig& cfg) {
  // Holds cfg by copy, so the function stays usable after the caller's configuration is gone.
  return [cfg](http::ClientConfig& t) {
    t.max_conns_per_host = cfg.MaxConnsPerHost;
    t.max_idle_conns = cfg.MaxIdleConns;
    t.idle_conn_timeout = std::chrono::seconds(cfg.IdleConnTimeoutSecs);
    t.connect_timeout = std::chrono::seconds(30);
    t.tcp_keepalive = std::chrono::seconds(cfg.KeepAliveSecs);
  };
}

}  // namespace

getSignerFuncType fnGetHoKSigner = ssolib::GetHOKSigner;

dalClient::~dalClient() {
  // Empty when the connection was made by createSelkaClient but never reached
  // installReloginRoundTripper.
  if (keepAlive_) keepAlive_->Stop();
}

base::Result<std::shared_ptr<dalClient>> newClient(const base::Context& ctx, const Config& config,
                                                   std::shared_ptr<sltdaClient> sltda,
                                                   base::Clock& clock) {
  DalClientConfig cfg = withDefaults(config.DalClientCfg);
  Loggers().Logger().Info("SLT idleConnTimeout", plogger::Int("Seconds", cfg.IdleConnTimeoutSecs));
  if (!config.Sltsa) return {nullptr, base::Error::New("no management-server address")};
  // With no counters configured it makes its own set, so the code below can use tele without a
  // null check.
  std::shared_ptr<inventoryTelemetry> tele =
      config.InventoryTelemetry ? config.InventoryTelemetry : newInventoryTelemetry();
  // The user name alone decides; an empty password still means password login.
  if (!config.Sltsa->UserName.empty()) {
    return newBasicAuthClient(ctx, cfg, config, std::move(tele), clock);
  }
  return getSAMLAuthClient(ctx, cfg, config, std::move(sltda), std::move(tele), clock);
}

base::Result<std::string> constructSltURL(std::string_view hostName, int port) {
  auto [url, err] = pnet::ConstructHostEndpointUrl("https", hostName, std::to_string(port), "sdk");
  // The URL's syntax takes any digits; the HTTP client would refuse them only as a malformed URL.
  if (!err && (port < 1 || port > 65535)) {
    // An earlier error is kept, since the range is looked at only after a successful construction.
    // Port 0 or 70000 ends here, 443 passes.
    err = base::Error::New("the management server's port " + std::to_string(port) +
                           " is not a port (1 to 65535)");
  }
  if (err) {
    Loggers().Logger().Error("Failed to construct SLT endpoint URL for selka client",
                             plogger::String("hostname", std::string(hostName)),
                             plogger::Int("port", port), plogger::String("path", "sdk"),
                             plogger::Err(err));
    return {"", err};
  }
  return {url, {}};
}

base::Result<std::shared_ptr<dalClient>> createSelkaClient(
    const base::Context& ctx, const DalClientConfig& config, std::string_view url,
    const std::vector<std::string>& trustedRoots, bool insecure) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return {nullptr, base::Error::New("Invalid slt URL: " + std::string(url))};
  // parse_uri gives a view into the caller's text; this copy owns its characters and can be kept
  // in the connection.
  boost::urls::url endpoint = *parsed;
  Loggers().Logger().Info("dalClient config",
                          plogger::Int("MaxConnsPerHost", config.MaxConnsPerHost),
                          plogger::Int("IdleConnTimeoutSecs", config.IdleConnTimeoutSecs),
                          plogger::Int("maxIdleConns", config.MaxIdleConns),
                          plogger::Int("KeepAliveSecs", config.KeepAliveSecs));

  soap::ClientOptions options;
  options.Transport = transportOf(config);
  std::shared_ptr<soap::Client> soapClient = soap::NewClient(endpoint, insecure, options);

  std::string pool;
  for (const std::string& pem : trustedRoots) {
    // One bad entry fails the whole connection, instead of being skipped and leaving fewer
    // authorities than asked for.
    if (!http::HasPemCertificate(pem))
      return {nullptr, base::Error::New("invalid trusted root CA")};
    pool += pem;
    // Keeps the end marker of one PEM text and the start of the next on separate lines: "A" and
    // "B\n" become "A\nB\n".
    if (!pool.ends_with('\n')) pool += '\n';
  }
  // Has to happen before NewClient below, which already talks to the server. An empty list selects
  // the system's roots, so the empty pool is not used as a trust list.
  soapClient->DefaultTransport()->Config().tls->Update([&](http::ClientTlsConfig& tls) {
    tls.insecure_skip_verify = insecure;
    tls.roots = trustedRoots.empty() ? http::RootsMode::kSystem : http::RootsMode::kPem;
    tls.roots_pem = std::move(pool);
  });

  auto [dal, err] = torvane::dal25::NewClient(ctx, soapClient);
  if (err) return {nullptr, err};
  auto c = std::make_shared<dalClient>(std::make_shared<torvane::Client>(dal), std::move(endpoint));
  // Runs before the success log, so that soapClient->Version there shows the version chosen.
  if (base::Error version_err = dal->UseServiceVersion("dal", ctx)) {
    Loggers().Logger().Error("Error setting latest Service version for dalClient",
                             plogger::Err(version_err));
    return {nullptr, version_err};
  }
  Loggers().Logger().Info("Successfully created torvane client",
                          plogger::String("Version", soapClient->Version));
  return {std::move(c), {}};
}

base::Result<std::shared_ptr<dalClient>> installReloginRoundTripper(
    const base::Context& ctx, std::shared_ptr<dalClient> c, getCredentialsFuncType credentials,
    getSignerFuncType signer, std::shared_ptr<inventoryTelemetry> tele, base::Clock& clock) {
  torvane::dal25::Client& dal = *c->Client->Client_;
  // An aliasing pointer: it points at the SessionManager member but shares ownership of the whole
  // Client, so the manager cannot be destroyed while this pointer is held.
  std::shared_ptr<torvane::session::Manager> manager(c->Client, &c->Client->SessionManager);
  // Takes the current round-tripper as its inner link before the assignment below replaces it.
  auto relogin = std::make_shared<reloginRoundTripper>(
      dal.RoundTripper, manager, std::move(credentials), std::move(signer), std::move(tele));
  dal.RoundTripper = relogin;
  Loggers().Logger().Info("Installed reloginRoundTripper",
                          plogger::String("rt", relogin->Identity()));

  torvane::session::keepalive::Options options;
  // Passed by address, so the clock has to live as long as the keep-alive uses it.
  options.Clock = &clock;
  c->keepAlive_ = torvane::session::KeepAliveHandler(relogin, sessionIdleTime, nullptr, options);
  dal.RoundTripper = c->keepAlive_;
  Loggers().Logger().Info(
      "Installed session keep-alive RoundTripper",
      plogger::Int("interval/sec",
                   std::chrono::duration_cast<std::chrono::seconds>(sessionIdleTime).count()));

  // Logs in on the re-login link directly, after the whole chain is in place. If it fails, c is
  // let go, and when that was the last reference the destructor stops the keep-alive.
  if (base::Error err = relogin->login(ctx)) return {nullptr, err};
  return {std::move(c), {}};
}

std::string getCookie(const dalClient* c, inventoryTelemetry& tele) {
  std::shared_ptr<soap::Client> soapClient;
  // Each link is checked in turn, so a null connection ends in the same counted error as a missing
  // jar.
  if (c != nullptr && c->Client && c->Client->Client_) soapClient = c->Client->Client_->SoapClient;
  std::shared_ptr<http::CookieJar> jar = soapClient ? soapClient->Jar() : nullptr;
  if (!jar) {
    tele.invalidSltSessionCookieCount->Inc(1);
    Loggers().Logger().Error("Did not find a valid client to login and fetch session cookie");
    return "";
  }
  for (const http::Cookie& cookie : jar->Cookies(c->Endpoint().buffer())) {
    if (cookie.name != soap::SessionCookieName) continue;
    // The server quotes the session id; the jar keeps the value as sent.
    std::string_view value = cookie.value;
    // The size check keeps a lone quote mark from being treated as a pair: "abc" in quotes gives
    // abc, a single quote mark stays as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  // A jar without the session cookie is no error here: nothing is counted or logged.
  return "";
}

void logout(const base::Context& ctx, dalClient& c) {
  // The replacement keeps an already ended ctx from cancelling the logout request before it is
  // sent.
  base::Context use = ctx.Err() ? base::Context::Background() : ctx;
  if (base::Error err = c.Client->Logout(use)) {
    Loggers().Logger().Error("Error logging out from SLT", plogger::Err(err));
    return;
  }
  Loggers().Logger().Info("Successfully logged out from SLT");
}

}  // namespace peldor::slthelper
