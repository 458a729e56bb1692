// Fills the REST API's table `Handlers` (handler_instances.h). Start-up calls
// InstantiateAPIAuthHandlers once, when the REST server is to be started and before it is
// configured; every function of the table keeps the start-up context given here.
#pragma once

#include <memory>

#include "auth/oidc_key.h"
#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "sltservices/client.h"
#include "sltservices/sltsa.h"

namespace peldor::auth::rest {

struct Settings {
  // The time of login expiries, of the session store and of the SAML key's validity.
  base::Clock* clock = &base::SystemClock();
  // The token source of the service clients when `SltSa` names no user; ssolib::GetHOKSigner
  // when empty.
  sltservices::getSignerFuncType getSignerFunc;
  // The single sign-on domain whose key checks SAML logins; ssolib::QuerySystemDomainName when
  // empty.
  queryDomainFuncType queryDomainFunc;
};

// With `bypassAuth` (a development switch start-up refuses on the appliance) every credential
// is accepted, every request allowed, and login and logout are left unset.
void InstantiateAPIAuthHandlers(const base::Context& ctx,
                                std::shared_ptr<const sltservices::SltSa> sltsa, bool bypassAuth,
                                Settings settings = {});

}  // namespace peldor::auth::rest
