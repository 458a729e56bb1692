// The management server's OpenID Connect signing key: its certificate fetched from the server's
// key set for the system domain, and the RSA public key read from it. Safe from any thread.
#pragma once

#include <openssl/types.h>

#include <functional>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "sltservices/client.h"

namespace peldor::auth {

// Gives the single-sign-on system domain's name.
using queryDomainFuncType = std::function<base::Result<std::string>(const base::Context&)>;

struct oidcPublicKey {
  std::shared_ptr<EVP_PKEY> key;
  // The end of its certificate's validity.
  base::Time notAfter;
};

// The first certificate of the first key of the domain's key set, in a PEM CERTIFICATE block.
// Asks without a session.
base::Result<std::string> getCertificateForJWT(const base::Context& ctx,
                                               sltservices::Client& client,
                                               const queryDomainFuncType& queryDomainFunc);

// The RSA public key of the certificate `certPEM` when the certificate is valid at `now`.
base::Result<oidcPublicKey> getPublicKeyFromOIDCCertificate(const std::string& certPEM,
                                                            base::Time now);

}  // namespace peldor::auth
