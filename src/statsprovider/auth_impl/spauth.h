// The credential sources of the provider implementations (statsprovider/auth.h):
//   - NewSecurityCtxProvider: a QBX host's access token from the inventory, under the scheme
//     "com.tuvora.dwix.std.security.oauth";
//   - NewSamlBearerAuthProvider: the management server's SAML bearer token for the role
//     "peldor-admin", from the appliance helper (the peer instance's provider);
//   - NewSltSsoSamlAuthProvider: the holder-of-key SAML assertion of the single-sign-on library's
//     signer (the NAXT and observability providers).
// The last two give the scheme "com.tuvora.dwix.std.security.saml_bearer_token". None caches:
// every call fetches a fresh token, and a failure of the source is returned unchanged. No token
// is logged or put into an error text. Stateless apart from their sources, so safe from any
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/slthelper.h"
#include "statsprovider/auth.h"
#include "torvane/sts/signer.h"

namespace peldor::statsprovider::spauth {

inline constexpr std::string_view kOauthScheme = "com.tuvora.dwix.std.security.oauth";
inline constexpr std::string_view kSamlBearerTokenScheme =
    "com.tuvora.dwix.std.security.saml_bearer_token";
// The role whose SAML token NewSamlBearerAuthProvider's provider asks for.
inline constexpr std::string_view kPeldorAdminRole = "peldor-admin";

// Gets or creates the counter "statsprovider.securitycontext.get-host-auth-info-error-count",
// which counts the inventory's failed token fetches. Throws base::Panic ("Error: Arguments
// cannot be nil, interface implementations cannot be nil") without an inventory.
std::shared_ptr<SecurityCtxProvider> NewSecurityCtxProvider(
    std::shared_ptr<slthelper::SLTInventoryHelper> inventory);

// Fails with "empty sltsa helper", and gives no provider, without a helper.
base::Result<std::shared_ptr<AuthProvider>> NewSamlBearerAuthProvider(
    std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper);

// A source of holder-of-key token signers, of the type of ssolib::GetHOKSigner, which start-up
// passes.
using HOKSignerFunc =
    std::function<base::Result<std::shared_ptr<torvane::sts::Signer>>(const base::Context&)>;

// Calls `getHOKSigner` on every GetSecurityContext; the token is the signer's Token. Throws
// base::Panic as NewSecurityCtxProvider does without a function.
std::shared_ptr<AuthProvider> NewSltSsoSamlAuthProvider(HOKSignerFunc getHOKSigner);

}  // namespace peldor::statsprovider::spauth
