// The namespaces and algorithm identifiers of the token service's messages, their signatures
// and the REST request signatures.
#pragma once

#include <string_view>

namespace peldor::torvane::sts::internal {

// The SOAP 1.1 envelope; SOAP 1.2 uses another namespace, and a receiver tells the versions apart
// by it.
inline constexpr std::string_view SOAPEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view WSSENamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
// Namespaces are matched character by character, so even a changed case or a trailing slash makes
// a different name.
inline constexpr std::string_view WSUNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr std::string_view WSSE11Namespace =
    "http://docs.oasis-open.org/wss/oasis-wss-wssecurity-secext-1.1.xsd";
inline constexpr std::string_view DSIGNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view XSINamespace = "http://www.w3.org/2001/XMLSchema-instance";
// Has no trailing slash; code that builds request types adds it, giving for example
// .../200512/Issue.
inline constexpr std::string_view WSTNamespace = "http://docs.oasis-open.org/ws-sx/ws-trust/200512";
inline constexpr std::string_view WSTNamespace14 =
    "http://docs.oasis-open.org/ws-sx/ws-trust/200802";
// The exclusive form, despite the short name: it leaves out namespace declarations an element does
// not use, so a signed part keeps its digest when placed in another envelope.
inline constexpr std::string_view CanonicalXML = "http://www.w3.org/2001/10/xml-exc-c14n#";
// Names the signature method, while DigestSHA256 names the hash of each signed part; the two are
// not interchangeable.
inline constexpr std::string_view SignatureRSASHA256 =
    "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr std::string_view DigestSHA256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr std::string_view X509TokenV3 =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";
inline constexpr std::string_view Base64BinaryEncoding =
    "http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-soap-message-security-1.0#Base64Binary";
inline constexpr std::string_view SAMLTokenV20 =
    "http://docs.oasis-open.org/wss/oasis-wss-saml-token-profile-1.1#SAMLV2.0";
inline constexpr std::string_view SAMLKeyIdentifier =
    "http://docs.oasis-open.org/wss/oasis-wss-saml-token-profile-1.1#SAMLID";

}  // namespace peldor::torvane::sts::internal
