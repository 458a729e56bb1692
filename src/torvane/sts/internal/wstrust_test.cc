/*
 * Pins the exact text of token requests, since a signature breaks if a single byte changes. The
 * tests build a request, then compare its plain text, its canonical text and, in one case, the
 * shared encoder's output. Tests that put a token inside the request call RegisterTypes first,
 * because the canonical form decodes that token; the others do not need it. The reference digest
 * and the SOAP action are checked on their own.
 */
#include "torvane/sts/internal/wstrust.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plogger/log_capture.h"
#include "torvane/dal25/xml/encoder.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/logger.h"
#include "torvane/sts/internal/signature.h"
#include "torvane/sts/internal/unmarshal.h"

namespace peldor::torvane::sts::internal {
namespace {

constexpr const char* kIssue = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Issue";

// A full issue request without ActAs or RenewTarget, so no embedded token is decoded unless a test
// adds one.
RequestSecurityToken IssueRequest() {
  RequestSecurityToken req;
  req.TokenType = "urn:oasis:names:tc:SAML:2.0:assertion";
  req.RequestType = kIssue;
  req.Lifetime =
      std::make_shared<Lifetime>(Lifetime{"2023-07-01T09:05:03.120Z", "2023-07-01T10:05:03.120Z"});
  // Allow is true and OK is false, so swapping the two attributes would show in the expected text.
  req.Renewing = std::make_shared<Renewing>(Renewing{true, false});
  req.Delegatable = true;
  req.KeyType = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/PublicKey";
  req.SignatureAlgorithm = std::string(SignatureRSASHA256);
  req.UseKey = std::make_shared<UseKey>(UseKey{"_k"});
  return req;
}

TEST(NewReference, DigestsTheTextIntoACanonicalReference) {
  // "abc" is a standard SHA-256 sample. Its 32-byte digest becomes 44 base64 characters with one
  // "=" of padding, and the "+" and "/" in it show that the standard alphabet is used, not the URL
  // one.
  Reference ref = NewReference("_id", "abc");
  EXPECT_EQ(ref.URI, "#_id");
  // The ds prefix appears on every element although the record's fields were not given it by the
  // test; the canonical writer puts it there.
  EXPECT_EQ(ref.C14N(),
            "<ds:Reference URI=\"#_id\"><ds:Transforms><ds:Transform "
            "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></ds:Transform></"
            "ds:Transforms><ds:DigestMethod "
            "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></"
            "ds:DigestMethod><ds:DigestValue>ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=</"
            "ds:DigestValue></ds:Reference>");
}

TEST(RequestSecurityTokenAction, TakesTheLastElementOfTheRequestType) {
  const std::string prefix = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/";
  // "a/b//" loses both trailing slashes before the last element is taken, "///" collapses to "/",
  // and an empty type gives "." rather than a bare prefix.
  const std::pair<std::string, std::string> cases[] = {
      {kIssue, "Issue"}, {"", "."}, {"a/b//", "b"}, {"///", "/"}, {"Renew", "Renew"},
  };
  for (const auto& [type, last] : cases) {
    RequestSecurityToken req;
    req.RequestType = type;
    EXPECT_EQ(req.Action(), prefix + last) << type;
  }
}

TEST(RequestSecurityTokenText, PlainAndCanonicalAgreeWithoutEmbeddedTokens) {
  RequestSecurityToken req = IssueRequest();
  // The element order here is the writer's order. Moving an element in the writer changes the
  // signed text and fails this test.
  const std::string expected =
      "<RequestSecurityToken xmlns=\"http://docs.oasis-open.org/ws-sx/ws-trust/200512\">"
      "<TokenType>urn:oasis:names:tc:SAML:2.0:assertion</TokenType>"
      "<RequestType>http://docs.oasis-open.org/ws-sx/ws-trust/200512/Issue</RequestType>"
      "<Lifetime><wsu:Created>2023-07-01T09:05:03.120Z</wsu:Created>"
      "<wsu:Expires>2023-07-01T10:05:03.120Z</wsu:Expires></Lifetime>"
      "<Renewing Allow=\"true\" OK=\"false\"></Renewing><Delegatable>true</Delegatable>"
      "<KeyType>http://docs.oasis-open.org/ws-sx/ws-trust/200512/PublicKey</KeyType>"
      "<SignatureAlgorithm>http://www.w3.org/2001/04/xmldsig-more#rsa-sha256</"
      "SignatureAlgorithm><UseKey Sig=\"_k\"></UseKey></RequestSecurityToken>";
  EXPECT_EQ(req.String(), expected);
  auto [canonical, err] = req.C14N();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(canonical, expected);

  // A null UseKey drops the whole element rather than leaving an empty one, in both forms.
  req.UseKey = nullptr;
  auto [without_key, err2] = req.C14N();
  ASSERT_FALSE(err2);
  EXPECT_EQ(without_key, req.String());
  EXPECT_EQ(without_key.find("UseKey"), std::string::npos);
}

// The two writers treat false differently: the hand-written text always includes Delegatable for
// an issue request, while the encoder omits it because its tag has omitempty.
TEST(RequestSecurityTokenText, DelegatableFalseIsWrittenOnlyInThePlainText) {
  RequestSecurityToken req = IssueRequest();
  req.Delegatable = false;
  EXPECT_NE(req.String().find("<Delegatable>false</Delegatable>"), std::string::npos);
  auto [encoded, err] = dal25::xml::Marshal(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(encoded.find("Delegatable"), std::string::npos) << encoded;
  // The encoder puts the namespace on Created as a default declaration, where the hand-written
  // text uses the wsu prefix. The two outputs are therefore not interchangeable byte for byte.
  EXPECT_NE(encoded.find("<Created xmlns=\"" + std::string(WSUNamespace) +
                         "\">2023-07-01T09:05:03.120Z</Created>"),
            std::string::npos)
      << encoded;
}

TEST(RequestSecurityTokenText, RenewalCarriesTheTargetAfterTheKey) {
  RegisterTypes();
  RequestSecurityToken req;
  req.TokenType = "t";
  req.RequestType = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Renew";
  req.Lifetime = std::make_shared<Lifetime>(Lifetime{"c", "e"});
  req.UseKey = std::make_shared<UseKey>(UseKey{"_k"});
  // The token is self-closing and lists Version before IssueInstant, so its canonical form has to
  // differ from its source text.
  req.RenewTarget = std::make_shared<Target>(
      Target{"<saml2:Assertion xmlns:saml2=\"urn:oasis:names:tc:SAML:2.0:assertion\" ID=\"_a\" "
             "Version=\"2.0\" IssueInstant=\"i\"/>"});
  auto [canonical, err] = req.C14N();
  ASSERT_FALSE(err) << err.Text();
  const std::string head =
      "<RequestSecurityToken xmlns=\"http://docs.oasis-open.org/ws-sx/ws-trust/200512\">"
      "<TokenType>t</TokenType>"
      "<RequestType>http://docs.oasis-open.org/ws-sx/ws-trust/200512/Renew</RequestType>"
      "<Lifetime><wsu:Created>c</wsu:Created><wsu:Expires>e</wsu:Expires></Lifetime>"
      "<UseKey Sig=\"_k\"></UseKey><RenewTarget>";
  // The plain text carries the token untouched, directly after the key.
  EXPECT_EQ(req.String(), head + req.RenewTarget->Token + "</RenewTarget></RequestSecurityToken>");
  // The canonical token has an ordinary start tag and its attributes in the order ID,
  // IssueInstant, Version. Only the beginning is compared, so the test does not depend on what the
  // assertion writer puts inside.
  EXPECT_TRUE(canonical.starts_with(head + "<saml2:Assertion "
                                           "xmlns:saml2=\"urn:oasis:names:tc:SAML:2.0:assertion\" "
                                           "ID=\"_a\" IssueInstant=\"i\" Version=\"2.0\">"))
      << canonical;
}

TEST(RequestSecurityTokenText, AnEmbeddedTokenThatIsNotXMLFailsTheCanonicalText) {
  struct Case {
    bool renew;
    std::string logged;
  };
  RegisterTypes();
  // Each pass sets only one of the two targets, so the prefix in the error and the log shows which
  // branch failed.
  for (const Case& c : {Case{false, "decode ActAs: "}, Case{true, "decode Renew: "}}) {
    plogger::LogCapture log(Loggers());
    RequestSecurityToken req = IssueRequest();
    auto target = std::make_shared<Target>(Target{"not xml <"});
    (c.renew ? req.RenewTarget : req.ActAs) = target;
    auto [canonical, err] = req.C14N();
    ASSERT_TRUE(err) << c.logged;
    // On failure the result's text is empty, so a caller cannot pick up a half-written request to
    // sign.
    EXPECT_TRUE(canonical.empty());
    EXPECT_TRUE(err.Text().starts_with(c.logged)) << err.Text();
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    // The plain text does not decode its tokens, so the same bad token passes through it
    // unchanged.
    EXPECT_NE(req.String().find("not xml <"), std::string::npos);
  }
}

}  // namespace
}  // namespace peldor::torvane::sts::internal
