/*
 * Turns a SAML token into a principal and an expiry: the management server exchanges the token for
 * a JWT, which is then checked with the public key from the OIDC certificate. Authenticate makes
 * sure of a key first, then exchanges, then checks. The key stays in `pubKey` for later calls, and
 * `lastFetch` spaces out the refetches that a signature failure sets off. Concurrent calls share
 * both through atomic operations. Outcomes are counted in `tele`, which RegisterTelemetry
 * publishes as gauges.
 */
#include "auth/saml_authenticator.h"

#include <chrono>
#include <utility>

#include "auth/logger.h"
#include "base/crypto/base64.h"
#include "base/crypto/jwt.h"
#include "base/json/parse.h"
#include "base/json/raw_message.h"
#include "base/reflect/type_of.h"
#include "introspect/telemetry.h"
#include "sltservices/errors.h"
#include "ssolib/ssolib.h"

namespace peldor::auth {

// exchangeSAMLTokenWithJWT fills these fields by position and all are strings, so a changed order
// still compiles but sends values under the wrong names.
struct tokenExchangeSpec {
  std::string Audience;
  std::string GrantType;
  std::string RequestedTokenType;
  std::string SubjectToken;
  std::string SubjectTokenType;
};
PELDOR_RECORD(tokenExchangeSpec, "auth", PELDOR_FIELD(Audience, R"(json:"audience")"),
              PELDOR_FIELD(GrantType, R"(json:"grant_type")"),
              PELDOR_FIELD(RequestedTokenType, R"(json:"requested_token_type")"),
              PELDOR_FIELD(SubjectToken, R"(json:"subject_token")"),
              PELDOR_FIELD(SubjectTokenType, R"(json:"subject_token_type")"))

struct tokenExchange {
  tokenExchangeSpec Spec;
};
PELDOR_RECORD(tokenExchange, "auth", PELDOR_FIELD(Spec, R"(json:"spec")"))

struct dWIXResult {
  // Kept as raw JSON so that it can be parsed separately, under the size and depth limits below.
  base::json::RawMessage Value;
};
PELDOR_RECORD(dWIXResult, "auth", PELDOR_FIELD(Value, R"(json:"value")"))

namespace {

constexpr std::string_view kTokenExchangePath = "/rest/saltrim/tokenservice/token-exchange";
// The least time between the last key fetch and a refetch after a signature failure, so a run of
// badly signed tokens does not cause a certificate request each.
constexpr base::Duration kRefetchInterval = std::chrono::minutes(1);
// Bounds on the token exchange's answer value, which comes from outside.
constexpr std::size_t kMaxExchangeValueBytes = 256 * 1024;
constexpr std::size_t kMaxExchangeValueDepth = 64;

}  // namespace

SAMLAuthenticator::SAMLAuthenticator(std::shared_ptr<sltservices::Client> restClient,
                                     queryDomainFuncType queryDomain, base::Clock& clockSource)
    : client(std::move(restClient)), queryDomainFunc(std::move(queryDomain)), clock(clockSource) {}

base::Result<SAMLAuthentication> SAMLAuthenticator::Authenticate(const base::Context& ctx,
                                                                 std::string_view samlToken) {
  const base::Time now = clock.Now();
  // Holding the shared pointer keeps this key alive through the call, even if another call stores
  // a new one meanwhile.
  std::shared_ptr<const oidcPublicKey> key = pubKey.load();
  // A key still counts as valid at exactly `notAfter`.
  if (!key || now > key->notAfter) {
    auto [fetched, err] = fetchKey(ctx, now);
    if (err) return {{}, err};
    key = std::move(fetched);
  }
  if (samlToken.empty()) {
    tele->badToken.fetch_add(1);
    return {{}, base::Error::New("token is empty")};
  }
  auto [jwt, exchangeErr] = exchangeSAMLTokenWithJWT(ctx, samlToken);
  if (exchangeErr) return {{}, exchangeErr};

  // The clock is read again because the key fetch and the exchange may have taken time since
  // `now`.
  base::Result<SAMLAuthentication> checked =
      getPrincipalAndExpirationTime(key->key.get(), jwt, clock.Now());
  // Only a signature failure can be cured by a newer key; other failures, such as an expired JWT,
  // go straight to the error below.
  if (base::crypto::IsJWTFailure(checked.err, base::crypto::JWTFailure::kSignature) &&
      claimRefetch(clock.Now())) {
    // The server may have changed its key since it was stored.
    auto [fetched, err] = fetchKey(ctx, clock.Now());
    // If the refetch fails, `checked` keeps the signature error, and that is what the caller gets.
    if (!err) checked = getPrincipalAndExpirationTime(fetched->key.get(), jwt, clock.Now());
  }
  if (checked.err) {
    Loggers().Logger().Error("JWT token processing failed", plogger::Err(checked.err));
    tele->jwtProcessErr.fetch_add(1);
    return {{}, checked.err};
  }
  tele->successful.fetch_add(1);
  return checked;
}

base::Result<std::shared_ptr<const oidcPublicKey>> SAMLAuthenticator::fetchKey(
    const base::Context& ctx, base::Time now) {
  // Stamped before the request, so a failed fetch also starts the waiting time of claimRefetch.
  lastFetch.store(base::UnixNanos(now));
  auto [certPEM, err] = getCertificateForJWT(ctx, *client, queryDomainFunc);
  if (err) {
    tele->pubKeyErr.fetch_add(1);
    return {nullptr, err};
  }
  auto [key, keyErr] = getPublicKeyFromOIDCCertificate(certPEM, now);
  if (keyErr) {
    Loggers().Logger().Error("Failed to get public key from OIDC certificate", plogger::Err(keyErr),
                             plogger::String("certPEM", certPEM));
    tele->pubKeyErr.fetch_add(1);
    return {nullptr, keyErr};
  }
  auto stored = std::make_shared<const oidcPublicKey>(std::move(key));
  pubKey.store(stored);
  return {std::move(stored), {}};
}

// Decides whether this call may refetch the key, and takes the turn if so. With the last fetch at
// 12:00:00, a call at 12:00:59 gets false and one at 12:01:00 may go ahead.
bool SAMLAuthenticator::claimRefetch(base::Time now) {
  int64_t last = lastFetch.load();
  const int64_t nowNanos = base::UnixNanos(now);
  // Compares raw counts, so base::Duration has to count nanoseconds as UnixNanos does.
  if (nowNanos - last < kRefetchInterval.count()) return false;
  // Of several calls that read the same `last`, one swaps in its time and gets true; the others
  // get false and keep their signature error.
  return lastFetch.compare_exchange_strong(last, nowNanos);
}

base::Result<std::string> SAMLAuthenticator::exchangeSAMLTokenWithJWT(const base::Context& ctx,
                                                                      std::string_view samlToken) {
  tokenExchange body{{
      "tuvora-tes:dwix",
      "urn:ietf:params:oauth:grant-type:token-exchange",
      "urn:ietf:params:oauth:token-type:id_token",
      base::crypto::Base64Encode(base::crypto::StdEncoding, samlToken),
      "urn:ietf:params:oauth:token-type:saml2",
  }};
  dWIXResult result;
  if (base::Error err =
          client->Do(ctx, "POST", kTokenExchangePath, "", base::reflect::Value::Of(body),
                     base::reflect::Value::Of(result))) {
    // Status 500 is taken as the server's refusal of the token and counted as a bad token; every
    // other failure counts as a failed request and is logged.
    if (sltservices::IsHTTPStatus(err, 500)) {
      tele->badToken.fetch_add(1);
      return {"", base::Error::New(
                      "token exchange request rejected: token is likely invalid or expired")};
    }
    Loggers().Logger().Error("TES request failed", plogger::Err(err));
    tele->tesRequestErr.fetch_add(1);
    return {"", base::Error::New("token exchange request failed")};
  }
  base::json::ParseOptions limits;
  limits.max_size = kMaxExchangeValueBytes;
  limits.max_depth = kMaxExchangeValueDepth;
  // Malformed JSON, a value over the limits and a value that is not an object all end in the same
  // error.
  auto [value, parseErr] = base::json::Parse(result.Value.value, limits);
  if (parseErr || !value.IsObject()) {
    tele->tesRequestErr.fetch_add(1);
    return {"", base::Error::New("token exchange response is not in map format")};
  }
  const base::json::Value* jwt = value.Find("access_token");
  if (jwt == nullptr || !jwt->IsString()) {
    tele->tesRequestErr.fetch_add(1);
    return {"", base::Error::New("token exchange response is missing the JWT token string")};
  }
  return {jwt->text(), {}};
}

void SAMLAuthenticator::RegisterTelemetry(std::string_view name) const {
  // Called with "rest", this gives names such as "rest.authn.saml-bad-token".
  const std::string prefix = std::string(name) + ".authn.saml-";
  const std::pair<const char*, std::atomic<int64_t> telemetryOfSAMLAuthenticator::*> gauges[] = {
      {"successful", &telemetryOfSAMLAuthenticator::successful},
      {"bad-token", &telemetryOfSAMLAuthenticator::badToken},
      {"pub-key-err", &telemetryOfSAMLAuthenticator::pubKeyErr},
      {"tes-request-err", &telemetryOfSAMLAuthenticator::tesRequestErr},
      {"jwt-process-err", &telemetryOfSAMLAuthenticator::jwtProcessErr},
  };
  for (const auto& [suffix, counter] : gauges) {
    // The callback holds its own copy of `tele` and reads the counter whenever the gauge is asked,
    // not once at registration.
    introspect::GetOrCreateTelemetryGaugeFunc(prefix + suffix, [t = tele, counter] {
      return static_cast<double>(((*t).*counter).load());
    });
  }
}

std::shared_ptr<SAMLAuthenticator> NewSAMLAuthenticator(std::string_view name,
                                                        const sltservices::SltSa& sltSa,
                                                        SAMLAuthenticatorOptions options) {
  std::shared_ptr<sltservices::Client> client;
  // A configured user name selects Basic credentials; without one, the client authenticates with
  // SAML tokens from the signer function, by default the one from ssolib.
  if (!sltSa.UserName.empty()) {
    client = sltservices::NewBasicAuthClient(
        name, sltSa.Host, sltSa.Port,
        [user = sltSa.UserName, password = sltSa.Password](const base::Context&) {
          return sltservices::Credentials{user, password};
        });
  } else {
    client = sltservices::NewSAMLAuthClient(
        name, sltSa.Host, sltSa.Port,
        options.signerFunc ? std::move(options.signerFunc)
                           : sltservices::getSignerFuncType(ssolib::GetHOKSigner));
  }
  auto authenticator = std::make_shared<SAMLAuthenticator>(
      std::move(client),
      options.queryDomainFunc ? std::move(options.queryDomainFunc)
                              : queryDomainFuncType(ssolib::QuerySystemDomainName),
      options.Clock != nullptr ? *options.Clock : base::SystemClock());
  authenticator->RegisterTelemetry(name);
  Loggers().Logger().Debug("SAML Authenticator initialized",
                           plogger::String("name", std::string(name)));
  return authenticator;
}

}  // namespace peldor::auth
