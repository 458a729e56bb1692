// The caller a JWT of the management server's token exchange names: the token checked with the
// server's OpenID Connect key, then its "sub", "group_names" and "exp" claims read. Pure
// functions apart from the package's log; safe from any thread.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "auth/principal.h"
#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/json/value.h"

namespace peldor::auth {

struct SAMLAuthentication {
  std::shared_ptr<const Principal> principal;
  // The token's "exp" in whole seconds.
  base::Time expiration;
};

// The principal and expiry of `jwt` once it verifies with `pubKey` at `now`. A refusal of the
// check fails with "jwt parsing failed", wrapping the check's own error (a base::crypto::JWTError
// payload tells why); missing or mistyped claims fail with their texts.
base::Result<SAMLAuthentication> getPrincipalAndExpirationTime(EVP_PKEY* pubKey,
                                                               std::string_view jwt,
                                                               base::Time now);

// Go's %v of a decoded JSON value: "map[k:v ...]" with keys in ascending order, "[a b]", numbers
// as float64, "<nil>" for null.
std::string goValueText(const base::json::Value& v);

}  // namespace peldor::auth
