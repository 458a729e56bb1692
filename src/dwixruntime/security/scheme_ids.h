// The ids of the authentication schemes a request names in its security context ("schemeId").
#pragma once

#include <string_view>

namespace peldor::dwixruntime::security {

// The operation may be called without authentication.
inline constexpr std::string_view NO_AUTHENTICATION_SCHEME_ID =
    "com.tuvora.dwix.std.security.no_authentication";
inline constexpr std::string_view SAML_BEARER_SCHEME_ID =
    "com.tuvora.dwix.std.security.saml_bearer_token";
inline constexpr std::string_view SAML_HOK_SCHEME_ID =
    "com.tuvora.dwix.std.security.saml_hok_token";
inline constexpr std::string_view SESSION_SCHEME_ID = "com.tuvora.dwix.std.security.session_id";

// The security-context properties the filters read and write.
inline constexpr std::string_view SCHEME_ID_KEY = "schemeId";
inline constexpr std::string_view AUTHN_IDENTITY_KEY = "authnIdentity";

}  // namespace peldor::dwixruntime::security
