/*
 * Authenticates a request by the base64 SAML token in its header: the value is decoded, then the
 * authenticator exchanges and checks it. Whatever goes wrong, the client gets the same
 * "unauthenticated for SAML" error and the cause is only logged.
 */
#include <string>

#include "auth/rest/api_errors.h"
#include "auth/rest/authn_handlers.h"
#include "auth/rest/logger.h"
#include "base/crypto/base64.h"

namespace peldor::auth::rest {

TokenAuthFunc SAMLTokenAuthnHandler(const base::Context& ctx, const sltservices::SltSa& sltsa,
                                    SAMLAuthenticatorOptions options) {
  std::shared_ptr<SAMLAuthenticator> authenticator =
      NewSAMLAuthenticator("rest", sltsa, std::move(options));
  // Copies of this function share one authenticator and thus its stored key. The call takes no
  // request, so it runs under the captured start-up context.
  return [ctx, authenticator](std::string_view header) -> base::Result<PrincipalPtr> {
    auto [token, decodeErr] = base::crypto::Base64Decode(base::crypto::StdEncoding, header);
    if (decodeErr) {
      Loggers().Logger().Warn("SAML Token Authentication failed. Failed to decode token",
                              plogger::String("api", "REST"), plogger::Err(decodeErr));
      return {nullptr, Unauthenticated("SAML")};
    }
    // The token's own expiry is not used: a session made from it has its own.
    auto [authentication, err] = authenticator->Authenticate(ctx, token);
    if (err) {
      Loggers().Logger().Warn("SAML Token Authentication failed", plogger::String("api", "REST"),
                              plogger::Err(err));
      return {nullptr, Unauthenticated("SAML")};
    }
    // The user name has to be read before the principal is moved out below.
    Loggers().Logger().Info("SAML Token Authentication succeeded", plogger::String("api", "REST"),
                            plogger::String("user", authentication.principal->UserName()));
    return {std::move(authentication.principal), {}};
  };
}

}  // namespace peldor::auth::rest
