// Checks of signed JSON Web Tokens (RFC 7519) in the compact form "header.claims.signature",
// against one RSA public key. Only RSA signatures are accepted: RS256, RS384 and RS512
// (PKCS #1 v1.5) and PS256, PS384 and PS512 (PSS); "none", HMAC and every other algorithm are
// refused, whatever the key. The time claims are tested when present: "exp" must lie after now,
// "nbf" and "iat" not after now. Sizes and nesting are bounded before anything is parsed.
//
// Error texts never quote the token. Pure functions, safe from any thread; the key is only read.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/json/value.h"

namespace peldor::base::crypto {

// Why a token was refused: the payload of every error VerifyJWT returns.
enum class JWTFailure {
  kMalformed,       // not three base64url segments of JSON objects, or a time claim not a number
  kTooLarge,        // longer than the limit
  kAlgorithm,       // an algorithm other than the six RSA ones, or a key that is not RSA
  kSignature,       // the signature does not verify with the key
  kExpired,         // "exp" is not after now
  kNotYetValid,     // "nbf" is after now
  kIssuedInFuture,  // "iat" is after now
};

struct JWTError {
  JWTFailure failure;
};

struct JWTCheck {
  // The instant the time claims are tested against.
  Time now;
  // The longest token accepted, in bytes.
  std::size_t max_size = 64 * 1024;
  // The deepest nesting of arrays and objects accepted in the header and the claims.
  std::size_t max_depth = 64;
};

// The claims of `token` (a JSON object, members in their order) when its header names one of the
// six RSA algorithms, its signature verifies with `key` and its time claims hold at check.now.
Result<json::Value> VerifyJWT(std::string_view token, EVP_PKEY* key, const JWTCheck& check);

// Whether `err` is a refusal of VerifyJWT for `failure`.
bool IsJWTFailure(const Error& err, JWTFailure failure);

}  // namespace peldor::base::crypto
