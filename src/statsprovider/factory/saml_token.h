// What the host factory reads of the management server's SAML token: the issuer alias and the
// domain that the client profile of every host names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/slthelper.h"
#include "statsprovider/implementation/defaultstatsprovider/defaultstatsprovider.h"

namespace peldor::statsprovider::factory {

// The largest token read; a longer one is refused unparsed.
inline constexpr std::size_t kMaxSamlTokenBytes = std::size_t{1} << 20;

// The parts of a SAML assertion that are read. Elements are matched by their local name,
// whatever their prefix.
struct SamlToken {
  // The text of the root "Assertion"'s child "Issuer".
  std::string IssuerAlias;
  // The text of "Subject"/"NameID".
  std::string NameID;
};

// The token's parts; the parser's error for text that is not well-formed XML (or too large or
// too deep), and "expected element type <Assertion> but have <NAME>" for another root.
base::Result<SamlToken> ParseSamlToken(std::string_view xml);

// The issuer alias, and the domain: the part of the NameID after its last "@" (all of it
// without one), of the SAML token the appliance helper gives for `roleName`, allowing it 60
// seconds within `ctx`. Fails with "Invalid argument, sltsaHelper should not be nil" without a
// helper, else with the helper's or the parser's error.
base::Result<implementation::defaultstatsprovider::IssuerAliasAndDomain> getIssuerAliasAndDomain(
    const base::Context& ctx, slthelper::SLTSAHelper* helper, std::string_view roleName);

}  // namespace peldor::statsprovider::factory
