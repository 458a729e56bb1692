/*
 * Checks the canonical writers against a test canonicaliser and against literal text. One long
 * sample assertion is decoded and written again by the first tests, while others decode a short
 * fragment or fill small records by hand. The last test carries the sample through a SOAP envelope
 * and expects its text back unchanged. The fixture registers the record types before each test,
 * because decoding a condition depends on them.
 */
#include "torvane/sts/internal/saml.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/xml_c14n.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/request.h"
#include "torvane/sts/internal/unmarshal.h"

namespace peldor::torvane::sts::internal {
namespace {

// Must equal the URI that the sample binds to saml2, since the canonicaliser is asked for the
// Assertion element by this namespace.
constexpr std::string_view kSAML = "urn:oasis:names:tc:SAML:2.0:assertion";

// An assertion as the token service writes it: namespaces declared on the root and on the
// conditions, attributes in its own order, empty elements closed in short form.
const std::string kAssertion =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" Version="2.0" )"
    R"(IssueInstant="2023-07-01T09:05:03.120Z" ID="_0d4e1c7a-5f7e-4b9a-9d0e-6a1c2b3d4e5f">)"
    R"(<saml2:Issuer Format="urn:oasis:names:tc:SAML:2.0:nameid-format:entity">)"
    R"(https://sso.peldor.test/websso/SAML2/Metadata/local.test</saml2:Issuer>)"
    R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo>)"
    R"(<ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>)"
    R"(<ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>)"
    R"(<ds:Reference URI="#_0d4e1c7a-5f7e-4b9a-9d0e-6a1c2b3d4e5f"><ds:Transforms>)"
    R"(<ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>)"
    R"(<ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#">)"
    R"(<ec:InclusiveNamespaces xmlns:ec="http://www.w3.org/2001/10/xml-exc-c14n#" )"
    R"(PrefixList="xsd"/></ds:Transform></ds:Transforms>)"
    R"(<ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>)"
    R"(<ds:DigestValue>3q2+7w/Zm9vYmFyYmF6cXV4cXV1eA==</ds:DigestValue></ds:Reference>)"
    R"(</ds:SignedInfo><ds:SignatureValue>c2lnbmF0dXJl
dmFsdWU=</ds:SignatureValue><ds:KeyInfo><ds:X509Data>)"
    R"(<ds:X509Certificate>TUlJQmlzc3Vlcg==</ds:X509Certificate></ds:X509Data></ds:KeyInfo>)"
    R"(</ds:Signature><saml2:Subject>)"
    R"(<saml2:NameID Format="urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified">)"
    R"(svc-peldor@local.test</saml2:NameID>)"
    R"(<saml2:SubjectConfirmation Method="urn:oasis:names:tc:SAML:2.0:cm:holder-of-key">)"
    R"(<saml2:SubjectConfirmationData xsi:type="saml2:KeyInfoConfirmationDataType" )"
    R"(NotOnOrAfter="2023-07-01T10:05:03.120Z"><ds:KeyInfo )"
    R"(xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:X509Data>)"
    R"(<ds:X509Certificate>TUlJQnN1YmplY3Q=</ds:X509Certificate></ds:X509Data></ds:KeyInfo>)"
    R"(</saml2:SubjectConfirmationData></saml2:SubjectConfirmation></saml2:Subject>)"
    R"(<saml2:Conditions NotOnOrAfter="2023-07-01T10:05:03.120Z" )"
    R"(NotBefore="2023-07-01T09:05:03.120Z"><saml2:ProxyRestriction Count="10"/>)"
    R"(<saml2:Condition xmlns:del="http://peldor.test/schemas/delegation" )"
    R"(xsi:type="del:DelegationRestrictionType"><del:Delegate )"
    R"(DelegationInstant="2023-07-01T09:05:03.120Z">)"
    R"(<saml2:NameID Format="urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified">)"
    R"(machine-peldor@local.test</saml2:NameID></del:Delegate></saml2:Condition>)"
    R"(<saml2:Condition xmlns:rsa="http://peldor.test/schemas/renewal" Count="10" )"
    R"(xsi:type="rsa:RenewRestrictionType"/></saml2:Conditions>)"
    R"(<saml2:AuthnStatement AuthnInstant="2023-07-01T09:05:03.100Z"><saml2:AuthnContext>)"
    R"(<saml2:AuthnContextClassRef>urn:oasis:names:tc:SAML:2.0:ac:classes:)"
    R"(PasswordProtectedTransport</saml2:AuthnContextClassRef></saml2:AuthnContext>)"
    R"(</saml2:AuthnStatement><saml2:AttributeStatement>)"
    R"(<saml2:Attribute NameFormat="urn:oasis:names:tc:SAML:2.0:attrname-format:uri" )"
    R"(FriendlyName="Groups" Name="http://peldor.test/attr/groups">)"
    R"(<saml2:AttributeValue xsi:type="xsd:string">local.test\Users</saml2:AttributeValue>)"
    R"(<saml2:AttributeValue xsi:type="xsd:string">local.test\Operators)"
    R"(</saml2:AttributeValue></saml2:Attribute>)"
    R"(<saml2:Attribute Name="http://peldor.test/attr/email" FriendlyName="E-mail" )"
    R"(NameFormat="urn:oasis:names:tc:SAML:2.0:attrname-format:uri">)"
    R"(<saml2:AttributeValue xsi:type="xsd:string">svc-peldor@local.test</saml2:AttributeValue>)"
    R"(<saml2:AttributeValue xsi:type="xsd:string">ops@local.test</saml2:AttributeValue>)"
    R"(</saml2:Attribute></saml2:AttributeStatement></saml2:Assertion>)";

class SamlTest : public ::testing::Test {
 protected:
  // Runs once per test, so RegisterTypes has to tolerate repeated calls within one process.
  void SetUp() override { RegisterTypes(); }
};

// The sample writes Version before IssueInstant and ID and closes ProxyRestriction in short form.
// Equality therefore shows that the writers restore the order ID, IssueInstant, Version and write
// separate end tags.
TEST_F(SamlTest, CanonicalAssertionEqualsExclusiveCanonicalisation) {
  Assertion assertion;
  // Unmarshal returns an error that is true on failure. The assertion stops the test there, before
  // a partly filled record is written.
  ASSERT_FALSE(Unmarshal(kAssertion, &assertion));
  const std::string expected = testing::ExclusiveC14N(kAssertion, kSAML, "Assertion");
  // An empty expected text ends the test here, so a canonicaliser that produced nothing is not
  // mistaken for a mismatch in the writers.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(assertion.C14N(), expected);
}

// The sample declares xsi once, on the root, but the root itself does not use it. Exclusive
// canonicalisation moves such a declaration down to the elements that carry xsi:type, and this
// test looks for it there.
TEST_F(SamlTest, CanonicalTextDeclaresNamespacesWhereCanonicalisationDoes) {
  Assertion assertion;
  ASSERT_FALSE(Unmarshal(kAssertion, &assertion));
  const std::string text = assertion.C14N();
  const std::string xsi = "xmlns:xsi=\"" + std::string(XSINamespace) + "\"";
  const std::string value = "<saml2:AttributeValue " + xsi + " xsi:type=\"xsd:string\">";
  std::size_t values = 0;
  // The search resumes one character after the last hit, so each occurrence is counted once.
  for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1)) {
    ++values;
  }
  // Two values under Groups and two under E-mail.
  EXPECT_EQ(values, 4u);
  // The sample declares del on Condition, where the prefix occurs only inside the value of
  // xsi:type. That does not count as a use in exclusive canonicalisation, so the declaration
  // appears on del:Delegate, the first element named with it.
  EXPECT_NE(text.find("<saml2:Condition " + xsi +
                      " xsi:type=\"del:DelegationRestrictionType\">"
                      "<del:Delegate xmlns:del=\"http://peldor.test/schemas/delegation\" "
                      "DelegationInstant=\"2023-07-01T09:05:03.120Z\"><saml2:NameID "),
            std::string::npos)
      << text;
  // The rsa prefix occurs only in an attribute value, so its declaration disappears altogether.
  // Count comes before xsi:type because attributes without a namespace sort first.
  EXPECT_NE(text.find("<saml2:Condition " + xsi +
                      " Count=\"10\" xsi:type=\"rsa:RenewRestrictionType\"></saml2:Condition>"),
            std::string::npos)
      << text;
  // The sample has these two attributes the other way round; the order of the record's fields puts
  // NotOnOrAfter first.
  EXPECT_NE(text.find("<saml2:SubjectConfirmationData " + xsi +
                      " NotOnOrAfter=\"2023-07-01T10:05:03.120Z\" "
                      "xsi:type=\"saml2:KeyInfoConfirmationDataType\">"),
            std::string::npos)
      << text;
}

TEST_F(SamlTest, ConditionsDecodeByTheirTypeAttribute) {
  // The fragment leaves del and rsa undeclared, so the condition kinds have to be recognised
  // without a declaration for their prefixes.
  const std::string conditions =
      R"(<Conditions xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" NotBefore="a" )"
      R"(NotOnOrAfter="b"><Condition xsi:type="del:DelegationRestrictionType">)"
      R"(<Delegate DelegationInstant="d"><NameID>n</NameID></Delegate></Condition>)"
      R"(<Condition/><Condition xsi:type="rsa:RenewRestrictionType" Count="3"/></Conditions>)";
  Conditions c;
  ASSERT_FALSE(Unmarshal(conditions, &c));
  // Must hold before the elements are indexed below.
  ASSERT_EQ(c.Condition.size(), 3u);
  EXPECT_EQ(c.Condition[0].type(), base::reflect::TypeOf<DelegateRestriction>());
  // An element without xsi:type falls back to the plain Condition.
  EXPECT_EQ(c.Condition[1].type(), base::reflect::TypeOf<Condition>());
  EXPECT_EQ(c.Condition[2].type(), base::reflect::TypeOf<RenewRestriction>());
  // These casts are valid only for the kinds checked just above.
  EXPECT_EQ(static_cast<DelegateRestriction*>(c.Condition[0].value())->Delegate.NameID.ID, "n");
  EXPECT_EQ(static_cast<RenewRestriction*>(c.Condition[2].value())->Count, 3);
  // Covers all three branches of GetCondition; the default-constructed holder on the next line
  // covers its null result.
  for (const BaseCondition& held : c.Condition) EXPECT_NE(held.GetCondition(), nullptr);
  EXPECT_EQ(BaseCondition().GetCondition(), nullptr);
}

TEST_F(SamlTest, KeyInformationWithoutCertificateIsWrittenWithoutOne) {
  Subject subject;
  subject.XMLName = {std::string(kSAML), "Subject"};
  // The braces fill name, Format and ID in that order, so "f" becomes the Format attribute and "n"
  // the element's text.
  subject.NameID = {{std::string(kSAML), "NameID"}, "f", "n"};
  subject.SubjectConfirmation.XMLName = {std::string(kSAML), "SubjectConfirmation"};
  subject.SubjectConfirmation.Method = "m";
  subject.SubjectConfirmation.SubjectConfirmationData.XMLName = {std::string(kSAML),
                                                                 "SubjectConfirmationData"};
  // The subject's writer tests only whether this pointer is set, so an empty KeyInfo is enough to
  // add xsi:type and both namespace declarations.
  subject.SubjectConfirmation.SubjectConfirmationData.KeyInfo = std::make_shared<KeyInfo>();
  // NotOnOrAfter was never set and is left out as an empty optional attribute. saml2 is not
  // declared, because a subject is written as a part of an assertion, which declares it.
  EXPECT_EQ(subject.C14N(),
            "<saml2:Subject><saml2:NameID Format=\"f\">n</saml2:NameID>"
            "<saml2:SubjectConfirmation Method=\"m\"><saml2:SubjectConfirmationData "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:type=\"saml2:KeyInfoConfirmationDataType\"><ds:KeyInfo "
            "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"></ds:KeyInfo>"
            "</saml2:SubjectConfirmationData></saml2:SubjectConfirmation></saml2:Subject>");
}

TEST_F(SamlTest, TimestampIsItsOwnCanonicalForm) {
  // The values are given by position: an empty name, the namespace, the id, then the created and
  // expires times.
  Timestamp ts{
      {}, std::string(WSUNamespace), "_t", "2023-07-01T09:05:03.120Z", "2023-07-01T09:06:03.120Z"};
  const std::string text = ts.C14N();
  // Canonicalising the writer's text again must change nothing. This alone would not notice a
  // wrong value, so the literal comparison below fixes the content as well.
  EXPECT_EQ(text, testing::ExclusiveC14N(text, WSUNamespace, "Timestamp"));
  EXPECT_EQ(text, "<wsu:Timestamp xmlns:wsu=\"" + std::string(WSUNamespace) +
                      "\" wsu:Id=\"_t\"><wsu:Created>2023-07-01T09:05:03.120Z</wsu:Created>"
                      "<wsu:Expires>2023-07-01T09:06:03.120Z</wsu:Expires></wsu:Timestamp>");
}

TEST_F(SamlTest, TheTokenResponseKeepsTheAssertionAsReceived) {
  // The sample sits inside elements that declare prefixes of their own, and none of those may leak
  // into the assertion text that is kept.
  const std::string envelope =
      R"(<S:Envelope xmlns:S="http://schemas.xmlsoap.org/soap/envelope/"><S:Body>)"
      R"(<wst:RequestSecurityTokenResponseCollection )"
      R"(xmlns:wst="http://docs.oasis-open.org/ws-sx/ws-trust/200512" )"
      R"(xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">)"
      R"(<wst:RequestSecurityTokenResponse><wst:RequestedSecurityToken>)" +
      kAssertion +
      R"(</wst:RequestedSecurityToken><wst:Lifetime><wsu:Created>c</wsu:Created>)"
      R"(<wsu:Expires>e</wsu:Expires></wst:Lifetime></wst:RequestSecurityTokenResponse>)"
      R"(</wst:RequestSecurityTokenResponseCollection></S:Body></S:Envelope>)";
  dal25::soap::Envelope env;
  RequestSecurityTokenBody body;
  // Ties the envelope's body to this record, so it has to be set before decoding; the decoder then
  // fills body while reading env.
  env.Body.Record = body.Record();
  dal25::xml::Decoder decoder(envelope);
  ASSERT_FALSE(decoder.Decode(&env));
  // The reference taken below reads through this pointer, so a missing collection has to end the
  // test.
  ASSERT_TRUE(body.Res);
  const RequestSecurityTokenResponse& res = body.Res->RequestSecurityTokenResponse;
  // The comparison is exact: reordered attributes, or a change to the line break inside the
  // sample's signature value, would fail it.
  EXPECT_EQ(res.RequestedSecurityToken.Assertion, kAssertion);
  ASSERT_TRUE(res.Lifetime);
  // Lifetime follows the assertion, so these values also show that decoding went on correctly
  // after the kept text.
  EXPECT_EQ(res.Lifetime->Created, "c");
  EXPECT_EQ(res.Lifetime->Expires, "e");
}

}  // namespace
}  // namespace peldor::torvane::sts::internal
