// SAML 2.0 assertions in the form a token service issues them, for the stand-in peers and tests: a
// subject, a validity period and the subject's confirmation, holder-of-key (bound to a
// certificate) or bearer, with the issuer's signature, conditions, authentication statement and
// attributes. The issuer's signature has its form only: nothing here checks it.
#pragma once

#include <string>

namespace peldor::testing {

struct AssertionOptions {
  std::string id = "_assertion-1";
  std::string subject = "svc-peldor@local.test";
  // DER bytes of the certificate a holder-of-key assertion is bound to; empty for bearer.
  std::string certificate{};
  std::string not_before = "2023-07-01T09:05:03.120Z";
  std::string not_on_or_after = "2023-07-01T09:10:03.120Z";
};

std::string SamlAssertion(const AssertionOptions& options);

}  // namespace peldor::testing
