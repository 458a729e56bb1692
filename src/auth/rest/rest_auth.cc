/*
 * Builds the set of authentication entries and assigns it to the shared table, either as
 * accept-all stubs or as handlers backed by the management server and one new session store. The
 * entries are made in a local first, so the table changes only once all of them exist.
 */
#include "auth/rest/rest_auth.h"

#include <string>
#include <utility>

#include "auth/rest/authn_handlers.h"
#include "auth/rest/authorizer.h"
#include "auth/rest/handler_instances.h"
#include "auth/rest/logger.h"
#include "auth/rest/session_handlers.h"
#include "ssolib/ssolib.h"

namespace peldor::auth::rest {
namespace {

HandlerInstances Bypassed() {
  HandlerInstances h;
  h.BasicAuth = [](std::string_view user, std::string_view) -> base::Result<PrincipalPtr> {
    // The given name becomes the caller, without groups; the password is not looked at.
    return {NewPrincipal(std::string(user), {}), {}};
  };
  h.SAMLTokenAuth = [](std::string_view) -> base::Result<PrincipalPtr> {
    return {NewPrincipal("", {}), {}};
  };
  h.SessionAuth = h.SAMLTokenAuth;
  h.Authorizer = [](const Request&, const PrincipalPtr&) { return base::Error(); };
  return h;
}

}  // namespace

void InstantiateAPIAuthHandlers(const base::Context& ctx,
                                std::shared_ptr<const sltservices::SltSa> sltsa, bool bypassAuth,
                                Settings settings) {
  if (bypassAuth) {
    Loggers().Logger().Info("Bypass auth requested");
    Handlers() = Bypassed();
    return;
  }
  // Must come before both uses below, so that the SAML authenticator and the authoriser get the
  // same token source.
  if (!settings.getSignerFunc) settings.getSignerFunc = ssolib::GetHOKSigner;
  HandlerInstances h;
  h.BasicAuth = BasicAuthnHandler(ctx, *sltsa);
  // `getSignerFunc` is copied here because the authoriser takes it by move further down.
  h.SAMLTokenAuth = SAMLTokenAuthnHandler(
      ctx, *sltsa, {settings.clock, std::move(settings.queryDomainFunc), settings.getSignerFunc});
  // Sessions of the REST API alone: the JSON-RPC API keeps its own store.
  auto store = util::sessionmanager::NewSessionManager({settings.clock, {}});
  h.SessionAuth = SessionAuthnHandler(ctx, store);
  h.LoginHandler = LoginHandler(store, *settings.clock);
  h.LogoutHandler = LogoutHandler(store);
  h.Authorizer = Authorized(ctx, *sltsa, std::move(settings.getSignerFunc));
  Handlers() = std::move(h);
}

}  // namespace peldor::auth::rest
