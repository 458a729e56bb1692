// The receiving side of WS-Security for the stand-in peers: checks the XML signature of a signed
// SOAP request as a server does, with libxml2 (exclusive canonicalisation) and OpenSSL, never with
// the client's own codec or canonical writers.
//
// A request verifies when its header's wsse:Security holds a ds:Signature whose ds:SignedInfo
// (exclusive canonicalisation, RSA-SHA256) references exactly the security timestamp and the
// soap:Body by their wsu:Id, both digests (SHA-256 of their exclusive canonical forms) match, and
// the signature value verifies with the key its ds:KeyInfo names: a wsse:BinarySecurityToken by
// reference, or a SAML assertion of the header by its ID, whose holder-of-key confirmation holds
// the certificate.
//
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace peldor::testing {

struct WssCheck {
  // Empty when the signature verifies, else what did not.
  std::string error;
  // DER bytes of the certificate whose key made the signature.
  std::string certificate;
  // The SAML assertion of the header as sent (empty when none), and its ID.
  std::string assertion;
  std::string assertion_id;
  // Whether the assertion confirms its subject by bearer (needs no signature).
  bool bearer = false;
  // The assertion's subject (NameID), or the user name of a wsse:UsernameToken.
  std::string subject;
  std::string password;  // of the wsse:UsernameToken
  bool signed_ = false;  // the header holds a ds:Signature
};

// Reads the WS-Security header of `envelope` and, when it holds a signature, checks it.
WssCheck CheckWsSecurity(std::string_view envelope);

}  // namespace peldor::testing
