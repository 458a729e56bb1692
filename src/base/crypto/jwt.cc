/*
 * Turns a compact token into its claims in stages, and the first stage that fails ends the check
 * with a typed refusal: size, segments, header, algorithm, key kind, claims, signature, times. The
 * header selects a row of kAlgorithms, and that row decides digest and padding for
 * VerifySignature. Claims are parsed before the signature is verified, but VerifyJWT hands them
 * out only once signature and times have passed. IsJWTFailure reads back the reason that Refuse
 * attached.
 */
#include "base/crypto/jwt.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/crypto/base64.h"
#include "base/crypto/x509.h"
#include "base/json/parse.h"

namespace peldor::base::crypto {
namespace {

struct Algorithm {
  std::string_view name;
  const EVP_MD* (*digest)();
  bool pss;
};

// This table is the whole list of accepted algorithms: "none" or "HS256" is refused for having no
// row, so a new row widens what VerifyJWT accepts.
constexpr std::array<Algorithm, 6> kAlgorithms{{
    {"RS256", &EVP_sha256, false},
    {"RS384", &EVP_sha384, false},
    {"RS512", &EVP_sha512, false},
    {"PS256", &EVP_sha256, true},
    {"PS384", &EVP_sha384, true},
    {"PS512", &EVP_sha512, true},
}};

Error Refuse(JWTFailure failure, std::string text) {
  return Error::WithPayload("jwt: " + std::move(text), JWTError{failure});
}

// Decodes one segment and parses it within the limits of `check`. `what` names the segment in the
// error text, which keeps token content out of it.
Result<json::Value> DecodeObject(std::string_view segment, const JWTCheck& check,
                                 std::string_view what) {
  auto [bytes, err] = Base64Decode(RawURLEncoding, segment);
  if (err) return {{}, Refuse(JWTFailure::kMalformed, std::string(what) + " is not base64url")};
  json::ParseOptions options;
  options.max_depth = check.max_depth;
  options.max_size = check.max_size;
  auto [value, parseErr] = json::Parse(bytes, options);
  if (parseErr || !value.IsObject()) {
    return {{}, Refuse(JWTFailure::kMalformed, std::string(what) + " is not a JSON object")};
  }
  return {std::move(value), {}};
}

Error VerifySignature(const Algorithm& alg, EVP_PKEY* key, std::string_view signingInput,
                      std::string_view signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  // The init sets `pctx`, which belongs to `ctx`; the padding can be chosen only after it and must
  // be in place before EVP_DigestVerify.
  bool ready = ctx && EVP_DigestVerifyInit(ctx.get(), &pctx, alg.digest(), nullptr, key) == 1;
  if (ready && alg.pss) {
    ready = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
            EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) == 1;
  } else if (ready) {
    ready = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
  }
  // EVP_DigestVerify can return negative values for errors as well as 0 for a mismatch, so only
  // exactly 1 counts as valid.
  const bool valid =
      ready && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                signature.size(),
                                reinterpret_cast<const unsigned char*>(signingInput.data()),
                                signingInput.size()) == 1;
  // A failed verification leaves entries in the thread's error queue, which a later OpenSSLError
  // would report as its own cause.
  ERR_clear_error();
  return valid ? Error() : Refuse(JWTFailure::kSignature, "signature is invalid");
}

// The claim `name` as seconds since the epoch; none when absent.
Result<std::optional<double>> TimeClaim(const json::Value& claims, std::string_view name) {
  const json::Value* v = claims.Find(name);
  if (v == nullptr) return {std::nullopt, {}};
  Result<double> seconds = v->IsNumber() ? v->Float64() : Result<double>{};
  // A text such as "soon", a failed conversion and a non-finite number are all malformed; none of
  // them may pass for an absent claim.
  if (!v->IsNumber() || seconds.err || !std::isfinite(seconds.value)) {
    return {std::nullopt,
            Refuse(JWTFailure::kMalformed, "claim " + std::string(name) + " is not a number")};
  }
  return {seconds.value, {}};
}

Error CheckTimes(const json::Value& claims, Time now) {
  const double nowSeconds = static_cast<double>(UnixNanos(now)) / 1e9;
  struct Rule {
    std::string_view claim;
    bool (*holds)(double now, double claimed);
    JWTFailure failure;
    std::string_view text;
  };
  // Tried in this order, so a token failing several rules reports the first. With now at
  // 1765000000, an "exp" of 1765000000 is expired while an "nbf" or "iat" of that value holds.
  static constexpr std::array<Rule, 3> kRules{{
      {"exp", [](double n, double c) { return n < c; }, JWTFailure::kExpired, "token is expired"},
      {"nbf", [](double n, double c) { return n >= c; }, JWTFailure::kNotYetValid,
       "token is not valid yet"},
      {"iat", [](double n, double c) { return n >= c; }, JWTFailure::kIssuedInFuture,
       "token used before issued"},
  }};
  for (const Rule& rule : kRules) {
    auto [claimed, err] = TimeClaim(claims, rule.claim);
    if (err) return err;
    if (claimed && !rule.holds(nowSeconds, *claimed)) {
      return Refuse(rule.failure, std::string(rule.text));
    }
  }
  return {};
}

}  // namespace

Result<json::Value> VerifyJWT(std::string_view token, EVP_PKEY* key, const JWTCheck& check) {
  if (token.size() > check.max_size)
    return {{}, Refuse(JWTFailure::kTooLarge, "token is too large")};
  const std::size_t dot1 = token.find('.');
  // A missing first dot is carried over as npos, so the test below covers both dots. For
  // "aa.bb.cc" the dots are at 2 and 5, and the claims are the 2 characters from 3.
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
    return {{}, Refuse(JWTFailure::kMalformed, "token does not have three segments")};
  }
  auto [header, headerErr] = DecodeObject(token.substr(0, dot1), check, "header");
  if (headerErr) return {{}, headerErr};
  const json::Value* algName = header.Find("alg");
  const Algorithm* alg = nullptr;
  // Names must match exactly, case included; a missing or non-string "alg" leaves `alg` null.
  for (const Algorithm& a : kAlgorithms) {
    if (algName != nullptr && algName->IsString() && algName->text() == a.name) alg = &a;
  }
  if (alg == nullptr) return {{}, Refuse(JWTFailure::kAlgorithm, "signing method is not accepted")};
  if (!IsRSAKey(key)) {
    return {{}, Refuse(JWTFailure::kAlgorithm, "key is not an RSA public key")};
  }
  auto [claims, claimsErr] = DecodeObject(token.substr(dot1 + 1, dot2 - dot1 - 1), check, "claims");
  if (claimsErr) return {{}, claimsErr};
  auto [signature, sigErr] = Base64Decode(RawURLEncoding, token.substr(dot2 + 1));
  if (sigErr) return {{}, Refuse(JWTFailure::kMalformed, "signature is not base64url")};
  // The signature covers the encoded text up to the second dot, not the decoded JSON, so the
  // token's own characters are passed on.
  if (Error err = VerifySignature(*alg, key, token.substr(0, dot2), signature)) return {{}, err};
  if (Error err = CheckTimes(claims, check.now)) return {{}, err};
  return {std::move(claims), {}};
}

bool IsJWTFailure(const Error& err, JWTFailure failure) {
  // No JWTError payload gives null, hence false for errors from elsewhere.
  const JWTError* e = err.As<JWTError>();
  return e != nullptr && e->failure == failure;
}

}  // namespace peldor::base::crypto
