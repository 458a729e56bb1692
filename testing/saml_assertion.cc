/*
 * Builds the assertion as one string of XML by joining fixed markup with the caller's options. An
 * empty certificate selects the bearer form and any other the holder-of-key form; the choice
 * changes only the confirmation method and its data element. The option strings go in unescaped,
 * so they must already be valid as XML text or attribute values. The certificate is the exception:
 * it comes as raw bytes and is written in base64.
 */
#include "testing/saml_assertion.h"

#include "base/crypto/base64.h"

namespace peldor::testing {

std::string SamlAssertion(const AssertionOptions& o) {
  const bool bearer = o.certificate.empty();
  // The id is written twice, as the ID attribute and after "#" in the signature's Reference,
  // because the reference names the element it covers by that ID. The xsd and xsi prefixes are
  // declared on the root so that the typed elements further down can use them.
  std::string x =
      R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" )"
      R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
      R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" Version="2.0" IssueInstant=")" +
      o.not_before + R"(" ID=")" + o.id + R"(">)" +
      R"(<saml2:Issuer Format="urn:oasis:names:tc:SAML:2.0:nameid-format:entity">)"
      R"(https://sso.peldor.test/websso/SAML2/Metadata/local.test</saml2:Issuer>)"
      // The issuer's signature: its form only; nothing here checks it.
      R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo>)"
      R"(<ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>)"
      R"(<ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>)"
      R"(<ds:Reference URI="#)" +
      o.id +
      R"("><ds:Transforms>)"
      R"(<ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>)"
      R"(<ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#">)"
      R"(<ec:InclusiveNamespaces xmlns:ec="http://www.w3.org/2001/10/xml-exc-c14n#" )"
      R"(PrefixList="xsd"/></ds:Transform></ds:Transforms>)"
      R"(<ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>)"
      R"(<ds:DigestValue>3q2+7w/Zm9vYmFyYmF6cXV4cXV1eA==</ds:DigestValue></ds:Reference>)"
      R"(</ds:SignedInfo><ds:SignatureValue>c2lnbmF0dXJldmFsdWU=</ds:SignatureValue>)"
      R"(<ds:KeyInfo><ds:X509Data><ds:X509Certificate>TUlJQmlzc3Vlcg==</ds:X509Certificate>)"
      R"(</ds:X509Data></ds:KeyInfo></ds:Signature><saml2:Subject>)"
      R"(<saml2:NameID Format="urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified">)" +
      o.subject + R"(</saml2:NameID><saml2:SubjectConfirmation Method="urn:oasis:names:tc:)" +
      (bearer ? "SAML:2.0:cm:bearer" : "SAML:2.0:cm:holder-of-key") + R"(">)";
  if (bearer) {
    // A bearer confirmation names no key, so its data holds only the expiry.
    x += R"(<saml2:SubjectConfirmationData NotOnOrAfter=")" + o.not_on_or_after + R"("/>)";
  } else {
    // The ds prefix is declared again here because the earlier declaration sits on the Signature
    // element and its scope ended there.
    x += R"(<saml2:SubjectConfirmationData xsi:type="saml2:KeyInfoConfirmationDataType" )"
         R"(NotOnOrAfter=")" +
         o.not_on_or_after +
         R"("><ds:KeyInfo xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:X509Data>)"
         R"(<ds:X509Certificate>)" +
         base::crypto::Base64Encode(base::crypto::StdEncoding, o.certificate) +
         "</ds:X509Certificate></ds:X509Data></ds:KeyInfo></saml2:SubjectConfirmationData>";
  }
  // The conditions repeat the confirmation's expiry, so both end together: with the default
  // options the assertion holds from 09:05:03.120 up to, but not including, 09:10:03.120. The
  // authentication instant is not_before as well.
  x += R"(</saml2:SubjectConfirmation></saml2:Subject><saml2:Conditions NotOnOrAfter=")" +
       o.not_on_or_after + R"(" NotBefore=")" + o.not_before +
       R"("><saml2:ProxyRestriction Count="10"/>)"
       R"(<saml2:Condition xmlns:rsa="http://peldor.test/schemas/renewal" Count="10" )"
       R"(xsi:type="rsa:RenewRestrictionType"/></saml2:Conditions>)"
       R"(<saml2:AuthnStatement AuthnInstant=")" +
       o.not_before +
       R"("><saml2:AuthnContext><saml2:AuthnContextClassRef>)"
       R"(urn:oasis:names:tc:SAML:2.0:ac:classes:PasswordProtectedTransport)"
       R"(</saml2:AuthnContextClassRef></saml2:AuthnContext></saml2:AuthnStatement>)"
       R"(<saml2:AttributeStatement><saml2:Attribute )"
       R"(NameFormat="urn:oasis:names:tc:SAML:2.0:attrname-format:uri" FriendlyName="Groups" )"
       R"(Name="http://peldor.test/attr/groups">)"
       R"(<saml2:AttributeValue xsi:type="xsd:string">local.test\Users</saml2:AttributeValue>)"
       R"(</saml2:Attribute></saml2:AttributeStatement></saml2:Assertion>)";
  return x;
}

}  // namespace peldor::testing
