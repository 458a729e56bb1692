/*
 * Fetches the certificate behind the management server's OpenID Connect tokens and turns it into a
 * checked RSA public key. One function asks for the system domain's name, requests that domain's
 * key set and wraps a certificate from it as PEM text. The other parses such text, holds the
 * validity period against the time the caller gives, and returns the key with its expiry. Neither
 * calls the other, so the caller carries the text between them.
 */
#include "auth/oidc_key.h"

#include <optional>
#include <utility>
#include <vector>

#include "auth/logger.h"
#include "base/crypto/pem.h"
#include "base/crypto/x509.h"
#include "base/gofmt/rfc3339.h"
#include "base/reflect/type_of.h"

namespace peldor::auth {

struct jsonWebKeys {
  std::vector<std::string> X5c;
};
PELDOR_RECORD(jsonWebKeys, "auth", PELDOR_FIELD(X5c, R"(json:"x5c")"))

struct jwksResult {
  std::vector<jsonWebKeys> Keys;
};
PELDOR_RECORD(jwksResult, "auth", PELDOR_FIELD(Keys, R"(json:"keys")"))

namespace {

std::string timeText(base::Time t) { return base::gofmt::TimeString(base::gofmt::InUTC(t)); }

}  // namespace

base::Result<std::string> getCertificateForJWT(const base::Context& ctx,
                                               sltservices::Client& client,
                                               const queryDomainFuncType& queryDomainFunc) {
  const plogger::Plogger log = Loggers().Logger();
  auto [domain, err] = queryDomainFunc(ctx);
  if (err) {
    log.Error("System domain name query failed", plogger::Err(err));
    return {"", err};
  }
  jwksResult result;
  if (base::Error jwksErr =
          client.doRoundTrip(ctx, "GET", "/openidconnect/jwks/" + domain, "", "",
                             base::reflect::Value(), base::reflect::Value::Of(result))) {
    log.Error("OIDC request to obtain JWKS failed", plogger::Err(jwksErr));
    return {"", jwksErr};
  }
  // front() on an empty vector is undefined, so both levels are tested, outer list first. Later
  // keys are not tried: a first key without certificates is an error even when a second one has
  // some.
  if (result.Keys.empty() || result.Keys.front().X5c.empty()) {
    return {"", base::Error::New("oidc response contains no certificates")};
  }
  // An x5c entry is bare base64 without armour, so the BEGIN and END lines are added here for
  // DecodePEM to find a block.
  std::string pem = "-----BEGIN CERTIFICATE-----\n" + result.Keys.front().X5c.front() +
                    "\n-----END CERTIFICATE-----";
  log.Debug("SLT OIDC certificate retrieved");
  return {std::move(pem), {}};
}

base::Result<oidcPublicKey> getPublicKeyFromOIDCCertificate(const std::string& certPEM,
                                                            base::Time now) {
  std::optional<base::crypto::PEMBlock> block = base::crypto::DecodePEM(certPEM);
  if (!block) return {{}, base::Error::New("failed to parse OIDC certificate PEM")};
  auto [cert, err] = base::crypto::ParseCertificate(block->Bytes);
  if (err) return {{}, err};
  // Both bounds are inclusive: a `now` equal to NotBefore or NotAfter still passes. The message
  // carries the three times in UTC so they can be compared directly.
  if (now < cert.NotBefore || now > cert.NotAfter) {
    return {{},
            base::Error::New("OIDC certificate is invalid: now(" + timeText(now) + "), NotBefore(" +
                             timeText(cert.NotBefore) + "), NotAfter(" + timeText(cert.NotAfter) +
                             ")")};
  }
  if (!base::crypto::IsRSAKey(cert.PublicKey.get())) {
    return {{}, base::Error::New("oidc certificate is missing RSA public key")};
  }
  Loggers().Logger().Debug("Got OIDC public key");
  return {{std::move(cert.PublicKey), cert.NotAfter}, {}};
}

}  // namespace peldor::auth
