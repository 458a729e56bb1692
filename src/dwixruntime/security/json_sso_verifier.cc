/*
 * Checks the authentication data of a JSON request before it is dispatched, and edits its security
 * context in place. Process finds that context, lets the scheme decide between the bearer token
 * check, the signature check and no check, and for a signature gathers the hash, the certificate
 * and the canonical request text for VerifySignature. The order of the edits matters, since the
 * canonical text is made from the same request object that they change.
 */
#include "dwixruntime/security/json_sso_verifier.h"

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/json/base64.h"
#include "base/json/canonical.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/security/saml_token.h"
#include "dwixruntime/security/scheme_ids.h"

namespace peldor::dwixruntime::security {
namespace {

using base::json::Value;

base::Error Refusal(std::string_view logLine, std::string_view msgId) {
  log::Error(logLine);
  return l10n::NewRuntimeErrorNoParam(msgId);
}

// The text is logged before it is moved into the error; the other way round the log line could be
// empty.
base::Error Missing(std::string text) {
  log::Error(text);
  return base::Error::New(std::move(text));
}

}  // namespace

base::Result<Value*> GetSecurityContext(Value& request) {
  Value* params = request.Find("params");
  if (params == nullptr) return {nullptr, Missing("Execution Context missing in the request")};
  if (!params->IsObject()) {
    return {nullptr, Missing("params in the request must be an object, found " +
                             std::string(base::json::KindWord(params->kind())))};
  }
  Value* ctx = params->Find("ctx");
  if (ctx == nullptr || !ctx->IsObject()) {
    return {nullptr, Missing("Execution Context missing in the request")};
  }
  Value* securityCtx = ctx->Find("securityCtx");
  if (securityCtx == nullptr || !securityCtx->IsObject()) {
    return {nullptr, Missing("Security Context missing in the request")};
  }
  return {securityCtx, {}};
}

const EVP_MD* SignatureHash(std::string_view algorithm) {
  if (algorithm == "RS256") return EVP_sha256();
  if (algorithm == "RS384") return EVP_sha384();
  if (algorithm == "RS512") return EVP_sha512();
  return nullptr;
}

base::Error VerifySignature(EVP_PKEY* key, const EVP_MD* hash, std::string_view message,
                            std::span<const unsigned char> signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Set by EVP_DigestVerifyInit and owned by the digest context, so it must not be freed
  // separately.
  EVP_PKEY_CTX* keyCtx = nullptr;
  // OpenSSL reports failure as zero or as a negative number, so each result is compared with 1 and
  // not merely tested for being nonzero.
  const bool verified =
      ctx != nullptr && EVP_DigestVerifyInit(ctx.get(), &keyCtx, hash, nullptr, key) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) == 1 &&
      EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // A failed check leaves entries in the thread's OpenSSL error queue, where a later, unrelated
  // call on this thread could find them.
  ERR_clear_error();
  return verified ? base::Error() : base::Error::New("crypto/rsa: verification error");
}

base::Error JSONSsoVerifier::Process(Value& request) {
  auto [sc, scErr] = GetSecurityContext(request);
  // A request without a usable security context passes unchanged; GetSecurityContext has already
  // logged the reason.
  if (scErr) return {};
  // Only this verifier says a request is authenticated.
  sc->Remove("requestAuthenticated");

  if (const Value* scheme = sc->Find(SCHEME_ID_KEY)) {
    if (scheme->IsString() && scheme->text() == SAML_BEARER_SCHEME_ID) {
      const Value* token = sc->Find("samlToken");
      if (token != nullptr && token->IsString() && isSamlBearerToken(token->text())) return {};
      return Refusal("Bearer token provided is not valid.",
                     "dwix.security.sso.bearertoken.invalid");
    }
    // Other schemes are not checked here. The holder-of-key scheme goes on to the signature check,
    // as does a context with no scheme at all.
    if (!scheme->IsString() || scheme->text() != SAML_HOK_SCHEME_ID) return {};
  } else {
    log::Debug("Security Context does not contain authentication scheme ID");
  }

  const Value* found = sc->Find("signature");
  if (found == nullptr) {
    return Refusal("Security Context does not contain signature",
                   "dwix.security.sso.signature.invalid");
  }
  if (!found->IsObject()) {
    return Refusal("Signature in Security Context is not an object",
                   "dwix.security.sso.signature.invalid");
  }
  // A copy, because the removal below destroys the object that found points to, while value and
  // token are still read from it afterwards.
  const Value signature = *found;
  sc->Remove("signature");

  const Value* value = signature.Find("value");
  if (value == nullptr) {
    return Refusal("Signature (Map data structure) does not contain digest",
                   "dwix.security.sso.digest.invalid");
  }
  if (!value->IsString()) {
    return Refusal("Value of digest extracted from signature failed assertion of type string",
                   "dwix.security.sso.digest.invalid");
  }
  auto [signatureBytes, base64Err] = base::json::DecodeBase64(value->text());
  if (base64Err) return base64Err;

  const Value* algorithm = sc->Find("signatureAlgorithm");
  if (algorithm == nullptr) {
    log::Debug("Security Context does not contain signature algorithm");
    return l10n::NewRuntimeErrorNoParam("dwix.security.sso.signature.algorithm.invalid");
  }
  if (!algorithm->IsString()) {
    return Refusal(
        "Value of signature algorithm extracted from Security Context failed assertion of type "
        "string",
        "dwix.security.sso.signature.algorithm.invalid");
  }
  // Copied because algorithm points into the security context, which the Set calls at the end
  // change.
  const std::string algorithmName = algorithm->text();
  const EVP_MD* hash = SignatureHash(algorithmName);
  if (hash == nullptr) return Refusal("Invalid Hash algorithm", "dwix.security.sso.hash.invalid");

  const Value* token = signature.Find("samlToken");
  if (token == nullptr) {
    return Refusal("Signature (Map data structure) does not contain saml token",
                   "dwix.security.sso.samltoken.invalid");
  }
  if (!token->IsString()) {
    return Refusal("Value of saml token extracted from signature failed assertion of type string",
                   "dwix.security.sso.samltoken.invalid");
  }
  auto [certificate, certErr] = ExtractCertificate(token->text());
  if (certErr) return certErr;
  // The text is built after "signature" was removed and before any member is set, since it must
  // match what the sender signed. It still contains "signatureAlgorithm", so a changed algorithm
  // name changes the signed text as well.
  auto [message, canonicalErr] = base::json::Canonical(request);
  if (canonicalErr) return canonicalErr;

  // The key is borrowed from the certificate, which has to outlive it. Keys of other kinds, such
  // as elliptic curve ones, stop here because VerifySignature sets RSA padding.
  EVP_PKEY* key = X509_get0_pubkey(certificate.get());
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    return Refusal("Public key in certificate failed type assertion",
                   "dwix.security.sso.pubkey.invalid");
  }
  base::Error verifyErr = VerifySignature(key, hash, message, signatureBytes);
  if (!verifyErr) sc->Set("requestAuthenticated", Value::Bool(true));
  // The token and the algorithm are stored even when verification failed; only
  // "requestAuthenticated" depends on the outcome.
  sc->Set("samlToken", Value::String(token->text()));
  sc->Set("signatureAlgorithm", Value::String(algorithmName));
  return verifyErr;
}

}  // namespace peldor::dwixruntime::security
