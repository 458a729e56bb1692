// JSONSsoVerifier: a request pre-processor of the JSON-RPC handler that checks holder-of-key
// request signatures and bearer tokens before a request is dispatched. A holder-of-key request
// (and one that names no scheme) must carry "signature" in its security context: its value is
// the RSASSA-PKCS1-v1_5 signature, by the key of the certificate in its SAML token, of the
// canonical JSON of the whole request without "signature". The verifier changes the
// "securityCtx" object of the request in place: it removes "signature", sets "samlToken" and
// "signatureAlgorithm", and sets "requestAuthenticated" to true only when the signature
// verifies; a "requestAuthenticated" the caller sent is removed first.
//
// Stateless; one verifier serves all requests at once.
#pragma once

#include <openssl/evp.h>

#include <span>
#include <string_view>

#include "base/errors/error.h"
#include "base/json/value.h"
#include "dwixruntime/protocol/server/handler.h"

namespace peldor::dwixruntime::security {

class JSONSsoVerifier final : public protocol::server::RequestPreProcessor {
 public:
  base::Error Process(base::json::Value& request) override;
};

// The "securityCtx" object of "params"."ctx" of the request itself (changes to it change the
// request), or the error saying which level is missing or of the wrong kind, logged at error
// level (with the stack trace every error record carries).
base::Result<base::json::Value*> GetSecurityContext(base::json::Value& request);

// The hash of a signature algorithm name ("RS256", "RS384", "RS512"), or null for another name.
const EVP_MD* SignatureHash(std::string_view algorithm);

// Verifies `signature` over the `hash` digest of `message` with RSASSA-PKCS1-v1_5 and `key`
// (which must be an RSA key); the verification error, or none.
base::Error VerifySignature(EVP_PKEY* key, const EVP_MD* hash, std::string_view message,
                            std::span<const unsigned char> signature);

}  // namespace peldor::dwixruntime::security
