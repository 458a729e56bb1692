/*
 * Builds a REST client for the management server and opens sessions with it. newRestClient picks
 * the login kind by whether the address record names a user; both builders go through
 * restClientOn, which derives the REST client from a connection made for that purpose. Logging in
 * comes later: createSession calls login, which takes the password or the token path, and then
 * reads the id that this login left in the shared client. sessionMu spans both steps, while
 * signerMu guards just the kept signer.
 */
#include "slthelper/rest_client.h"

#include <utility>
#include <vector>

#include "plogger/field.h"
#include "pnet/localhost.h"
#include "slthelper/logger.h"
#include "slthelper/login_timeout.h"

namespace peldor::slthelper {
namespace {

namespace rest = torvane::dwix::rest;

// The "/rest" service client of a connection that reads the service content (within the
// configuration's LoginTimeout) but never logs in.
base::Result<std::shared_ptr<rest::Client>> restClientOn(const base::Context& ctx,
                                                         const Config& config, std::string_view url,
                                                         const std::vector<std::string>& roots,
                                                         bool insecure) {
  auto [c, err] =
      withinLoginTimeout(ctx, config.LoginTimeout, url, [&](const base::Context& bounded) {
        // Must use the bounded context: with ctx the requests made here would run past the login
        // timeout.
        return createSelkaClient(bounded, config.DalClientCfg, url, roots, insecure);
      });
  if (err) return {nullptr, err};
  auto [service, service_err] = c->Client->Client_->SoapClient->NewServiceClient("/rest", "");
  if (service_err) return {nullptr, service_err};
  return {std::make_shared<rest::Client>(std::move(service)), {}};
}

base::Result<std::shared_ptr<restClient>> newRestBasicAuthClient(const base::Context& ctx,
                                                                 const Config& config) {
  const std::shared_ptr<const sltservices::SltSa>& sltsa = config.Sltsa;
  auto [url, url_err] = constructSltURL(sltsa->Host, sltsa->Port);
  if (url_err) return {nullptr, url_err};
  auto [c, err] = restClientOn(ctx, config, url, {}, pnet::IsLocalhost(sltsa->Host));
  if (err) return {nullptr, err};
  // Shares the address record instead of copying the name and password, so the record lives as
  // long as the client and is read at each login.
  auto credentials = [sltsa] { return std::make_pair(sltsa->UserName, sltsa->Password); };
  return {std::make_shared<restClient>(std::move(c), std::move(credentials), nullptr), {}};
}

base::Result<std::shared_ptr<restClient>> newRestOAPSamlAuthClient(
    const base::Context& ctx, const Config& config, std::shared_ptr<sltdaClient> sltda) {
  if (!sltda) return {nullptr, base::Error::New("no discovery-agent client for the token login")};
  // Waited for as long as the agent takes, outside the login's bound.
  std::vector<std::string> roots = sltda->getTrustedRoots(ctx);
  auto [c, err] = restClientOn(ctx, config, sltda->sltInfo.EndpointURL.value_or(""), roots,
                               pnet::IsLocalhost(sltda->sltInfo.HostnameOrIP.value_or("")));
  if (err) return {nullptr, err};
  // Runs when a login needs a token, under that login's context and not the one the client was
  // built with. Each call fills a new Signer, so one already handed to a login is never changed.
  // The captured pointer keeps the agent client alive.
  getSignerFuncType signer =
      [sltda](const base::Context& callCtx) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
    auto [token, token_err] = sltda->getSltSAMLToken(callCtx, restTokenRole);
    if (token_err) return {nullptr, token_err};
    auto bearer = std::make_shared<torvane::sts::Signer>();
    bearer->Token = std::move(token);
    return {std::move(bearer), {}};
  };
  return {std::make_shared<restClient>(std::move(c), nullptr, std::move(signer)), {}};
}

}  // namespace

base::Result<std::shared_ptr<restClient>> newRestClient(const base::Context& ctx,
                                                        const Config& config,
                                                        std::shared_ptr<sltdaClient> sltda) {
  Config restConfig = config;
  // The service client shares these transport settings with the connection it is derived from.
  restConfig.DalClientCfg = {restDefaultMaxConnsPerHost, restDefaultIdleConnTimeoutSecs,
                             restDefaultMaxIdleConns, restDefaultKeepAliveSecs};
  // Needed for the token login too, since the user name that decides between the two kinds is read
  // from this record.
  if (!restConfig.Sltsa) return {nullptr, base::Error::New("no management-server address")};
  auto [rc, err] = restConfig.Sltsa->UserName.empty()
                       ? newRestOAPSamlAuthClient(ctx, restConfig, std::move(sltda))
                       : newRestBasicAuthClient(ctx, restConfig);
  if (err) return {nullptr, err};
  if (!rc || !rc->client || !rc->client->Valid()) {
    return {nullptr, base::Error::New("invalid dwixrest client instance received")};
  }
  return {std::move(rc), {}};
}

base::Result<std::string> restClient::createSession(const base::Context& ctx) {
  // Without this, task A could log in as s1 and task B as s2 before A reads the id, and A would
  // return s2.
  std::lock_guard lock(sessionMu);
  if (base::Error err = login(ctx)) {
    Loggers().Logger().Error("Error occurred while creating new session", plogger::Err(err));
    return {"", err};
  }
  std::string id = client->SessionID();
  // A login can succeed and still leave no id, for example when the reply's value is empty, so its
  // success alone is not enough.
  if (id.empty()) {
    Loggers().Logger().Error("sessionID is empty");
    return {"", base::Error::New("sessionID is empty")};
  }
  return {std::move(id), {}};
}

base::Error restClient::login(const base::Context& ctx) {
  if (getCredentialsFunc) return loginByUserPass(ctx);
  if (getSignerFunc) return loginByToken(ctx);
  return base::Error::New("login details are unavailable");
}

base::Error restClient::loginByUserPass(const base::Context& ctx) {
  auto [user, password] = getCredentialsFunc();
  return client->Login(ctx, torvane::sts::Userinfo{std::move(user), std::move(password)});
}

base::Error restClient::loginByToken(const base::Context& ctx) {
  // A pointer of its own, so a renewal by another caller can replace the kept signer without
  // touching the one in use here.
  std::shared_ptr<torvane::sts::Signer> kept = keptSigner();
  if (!kept) {
    auto [fresh, err] = renewSigner(ctx);
    if (err) return err;
    kept = std::move(fresh);
  }
  base::Error err = client->LoginByToken(rest::WithSigner(ctx, rest::TokenSigner(kept)));
  // Any other failure, such as a timeout, returns at once and leaves the kept signer in place.
  if (!err || err.Text().find("Unauthorized") == std::string::npos) return err;
  Loggers().Logger().Info("Received Unauthorized error; retrying by renewing the signer");
  auto [renewed, renew_err] = renewSigner(ctx);
  if (renew_err) return renew_err;
  // This result is final. One call thus makes at most two logins and, when it began without a
  // signer, at most two token requests.
  return client->LoginByToken(rest::WithSigner(ctx, rest::TokenSigner(renewed)));
}

std::shared_ptr<torvane::sts::Signer> restClient::keptSigner() {
  std::lock_guard lock(signerMu);
  return signer;
}

base::Result<std::shared_ptr<torvane::sts::Signer>> restClient::renewSigner(
    const base::Context& ctx) {
  auto [fresh, err] = getSignerFunc(ctx);
  if (err) return {nullptr, err};
  // Locked only after the agent has answered, so readers of the kept signer never wait for the
  // network. A failed request has returned by now, with the old signer still kept.
  std::lock_guard lock(signerMu);
  signer = fresh;
  return {std::move(fresh), {}};
}

}  // namespace peldor::slthelper
