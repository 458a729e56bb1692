// Reading a SAML token: its subject-confirmation method and the X.509 certificate of its
// subject confirmation.
//
// The token text (at most kMaxSamlTokenBytes) is read as an XML element tree without loading a
// DTD, substituting entities or reaching the network, and as UTF-8 whatever it declares; a token
// that is not well formed holds no element. Paths match names as written: a step with a prefix
// ("saml2:Assertion") only that prefix, a step without one ("KeyInfo") that local name with any
// prefix; "//" searches the whole document breadth first; the first element found is used.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"

struct _xmlNode;

namespace peldor::dwixruntime::security {

inline constexpr std::size_t kMaxSamlTokenBytes = 1 << 20;

inline constexpr std::string_view SAML_HOK_TOKEN = "SAML_HOK_TOKEN";
inline constexpr std::string_view SAML_BEARER_TOKEN = "SAML_BEARER_TOKEN";

// SAML_HOK_TOKEN or SAML_BEARER_TOKEN by the method of the token's first subject confirmation;
// anything else is the error "Invalid subject confirmation data for saml token" (logged).
base::Result<std::string> GetSamlTokenType(std::string_view token);
bool isSamlBearerToken(std::string_view token);

using CertificatePtr = std::shared_ptr<X509>;

// The certificate of the token's subject confirmation; "failed to parse certificate PEM" when its
// text holds no PEM block, "failed to parse certificate: <reason>" when the block is no
// certificate.
base::Result<CertificatePtr> ExtractCertificate(std::string_view token);

// A text longer than 26 characters that begins with the PEM certificate begin line, unchanged;
// any other text between the begin and end lines.
std::string PrepareCertificate(std::string_view text);

// The element's character data, in order (other children are passed over), with every
// backslash-n pair turned into a line feed.
std::string GetElementText(const _xmlNode* element);

}  // namespace peldor::dwixruntime::security
