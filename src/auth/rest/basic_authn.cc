/*
 * Checks a user name and password by having the management server open a session with them, then
 * deletes that session. The returned function shares one SOAP client between its calls, and a call
 * yields a principal with the given name and no groups.
 */
#include <string>
#include <tuple>

#include "auth/rest/api_errors.h"
#include "auth/rest/authn_handlers.h"
#include "auth/rest/logger.h"
#include "sltservices/errors.h"
#include "sltservices/kivra_session.h"
#include "sltservices/soap_client.h"

namespace peldor::auth::rest {

BasicAuthFunc BasicAuthnHandler(const base::Context& ctx, const sltservices::SltSa& sltsa) {
  auto client = sltservices::CreateSoapClient(sltsa.Host, sltsa.Port);
  return [ctx, client](std::string_view user,
                       std::string_view password) -> base::Result<PrincipalPtr> {
    // One deadline covers both steps: if creating the session takes 29 of the 30 seconds, 1 is
    // left for deleting it. The paths below cancel it before they return.
    auto [limited, cancel] = base::WithTimeout(ctx, kBasicAuthTimeout);
    auto [sessionID, err] = sltservices::CreateKivraSessionBasic(limited, *client, user, password);
    if (err) {
      cancel();
      Loggers().Logger().Warn("Basic Authentication failed", plogger::String("api", "REST"),
                              plogger::Err(err));
      // A refusal by the server is a verdict and becomes a 401.
      if (err.As<sltservices::ErrUnauthenticated>() != nullptr) {
        return {{}, Unauthenticated("BasicAuth")};
      }
      return {{}, err};
    }
    // The session only proved the credentials; whether it goes away does not change the answer.
    std::ignore = sltservices::DeleteKivraSession(limited, *client, sessionID);
    cancel();
    Loggers().Logger().Info("Basic Authentication succeeded", plogger::String("api", "REST"));
    return {NewPrincipal(std::string(user), {}), {}};
  };
}

}  // namespace peldor::auth::rest
