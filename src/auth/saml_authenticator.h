// Authentication by a SAML token of the management server's single sign-on: the server's token
// exchange trades the token for a JWT, which is checked with the server's OpenID Connect key and
// read for the caller's name, groups and expiry.
//
// One authenticator serves every request of its scheme at once. The key lives in an atomic cell
// with its certificate's end of validity: a stored key is used without any request while its
// certificate is valid, fetched again once it has expired, and fetched again (at most once a
// minute) when a token fails its signature check, so a key the server rotated is picked up.
// Requests that find no key fetch at the same time and the last store stays. The counters are
// atomics read by the gauges "<name>.authn.saml-*". The SAML token and the JWT are never logged
// or put into an error text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "auth/jwt_claims.h"
#include "auth/oidc_key.h"
#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "sltservices/client.h"
#include "sltservices/sltsa.h"

namespace peldor::auth {

struct SAMLAuthenticatorOptions {
  // The system clock when null.
  base::Clock* Clock = nullptr;
  // ssolib::QuerySystemDomainName when empty.
  queryDomainFuncType queryDomainFunc;
  // The holder-of-key signer of a token login (an SltSa without a user name);
  // ssolib::GetHOKSigner when empty.
  sltservices::getSignerFuncType signerFunc;
};

class SAMLAuthenticator {
 public:
  struct telemetryOfSAMLAuthenticator {
    std::atomic<int64_t> successful{0};
    std::atomic<int64_t> badToken{0};
    std::atomic<int64_t> pubKeyErr{0};
    std::atomic<int64_t> tesRequestErr{0};
    std::atomic<int64_t> jwtProcessErr{0};
  };

  SAMLAuthenticator(std::shared_ptr<sltservices::Client> restClient,
                    queryDomainFuncType queryDomain, base::Clock& clockSource);

  // The caller `samlToken` stands for, and when its JWT expires.
  base::Result<SAMLAuthentication> Authenticate(const base::Context& ctx,
                                                std::string_view samlToken);

  const telemetryOfSAMLAuthenticator& Telemetry() const { return *tele; }
  // Registers the five gauges under `name` (the first registration of a name stays).
  void RegisterTelemetry(std::string_view name) const;

 private:
  base::Result<std::string> exchangeSAMLTokenWithJWT(const base::Context& ctx,
                                                     std::string_view samlToken);
  // Fetches the key, stores it and notes the time of the fetch.
  base::Result<std::shared_ptr<const oidcPublicKey>> fetchKey(const base::Context& ctx,
                                                              base::Time now);
  // Whether a minute has passed since the last fetch; claims the next fetch when it has.
  bool claimRefetch(base::Time now);

  std::shared_ptr<sltservices::Client> client;
  queryDomainFuncType queryDomainFunc;
  base::Clock& clock;
  std::atomic<std::shared_ptr<const oidcPublicKey>> pubKey;
  // When the key was last fetched, in Unix nanoseconds.
  std::atomic<int64_t> lastFetch{0};
  // Shared with the gauges, which outlive the authenticator.
  std::shared_ptr<telemetryOfSAMLAuthenticator> tele =
      std::make_shared<telemetryOfSAMLAuthenticator>();
};

// A client of the management server that logs in with the record's user and password, or with
// the service's own holder-of-key token when the record has no user name.
std::shared_ptr<SAMLAuthenticator> NewSAMLAuthenticator(std::string_view name,
                                                        const sltservices::SltSa& sltSa,
                                                        SAMLAuthenticatorOptions options = {});

}  // namespace peldor::auth
