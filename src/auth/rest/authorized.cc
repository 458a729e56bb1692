/*
 * Builds the function that decides REST requests and logs the outcome. The way the service logs in
 * is chosen once, when the function is made; the client then goes into one authoriser that later
 * calls share. A call hands the request to the route rules and returns their error unchanged, or
 * an empty error for a grant.
 */
#include <memory>
#include <string>

#include "auth/rest/authorizer.h"
#include "auth/rest/logger.h"

namespace peldor::auth::rest {

AuthorizerFunc Authorized(const base::Context& ctx, const sltservices::SltSa& sltsa,
                          sltservices::getSignerFuncType getSignerFunc) {
  std::shared_ptr<sltservices::Client> client;
  if (!sltsa.UserName.empty()) {
    // The credentials are copied into the callback, which may run long after `sltsa` is gone.
    client = sltservices::NewBasicAuthClient(
        "rest.authz", sltsa.Host, sltsa.Port,
        [credentials = sltservices::Credentials{sltsa.UserName, sltsa.Password}](
            const base::Context&) { return credentials; });
  } else {
    client = sltservices::NewSAMLAuthClient("rest.authz", sltsa.Host, sltsa.Port,
                                            std::move(getSignerFunc));
  }
  auto authorizer = std::make_shared<sltservices::SltsaAuthorizer>(std::move(client), "rest");
  // The captured shared pointer keeps the authoriser and its client alive as long as a copy of the
  // function exists. `principal` is dereferenced at once, so it must not be null.
  return [ctx, authorizer](const Request& request, const PrincipalPtr& principal) -> base::Error {
    if (base::Error err = authorizeRequest(ctx, request, *principal, *authorizer)) {
      Loggers().Logger().Warn("Authorization failed",
                              plogger::String("user", principal->UserName()),
                              plogger::String("uri", std::string(request.Target)));
      return err;
    }
    Loggers().Logger().Debug("Authorization succeeded",
                             plogger::String("user", principal->UserName()));
    return {};
  };
}

}  // namespace peldor::auth::rest
