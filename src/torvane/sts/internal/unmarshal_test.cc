/*
 * Checks that decoding rejects bad token text with an error and that its limits hold. The fixture
 * registers the types before each test, which is harmless to repeat because registration runs once
 * per process. Unmarshal returns an error that tests as true on failure, so EXPECT_TRUE here means
 * the input was refused.
 */
#include "torvane/sts/internal/unmarshal.h"

#include <gtest/gtest.h>

#include <string>

#include "torvane/sts/internal/saml.h"

namespace peldor::torvane::sts::internal {
namespace {

class UnmarshalTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTypes(); }
};

TEST_F(UnmarshalTest, MalformedInputIsAnError) {
  // Covers empty input, plain text, an unclosed element, mismatched tags, a repeated attribute
  // with an undeclared entity, input cut off inside a typed condition, and a number that does not
  // parse.
  const std::string cases[] = {
      "",
      "not xml",
      "<saml2:Assertion xmlns:saml2=\"urn:x\" ID=\"_a\">",
      "<a><b></a>",
      "<a x=\"1\" x=\"2\"><Issuer>&unknown;</Issuer></a>",
      "<a><Conditions><Condition xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:type=\"del:DelegationRestrictionType\"><Delegate><NameID>",
      "<a><Conditions><ProxyRestriction Count=\"many\"/></Conditions></a>",
  };
  for (const std::string& text : cases) {
    Assertion assertion;
    EXPECT_TRUE(Unmarshal(text, &assertion)) << text;
  }
}

TEST_F(UnmarshalTest, EntitiesDeclaredInTheDocumentAreNeverApplied) {
  const std::string text =
      "<!DOCTYPE a [<!ENTITY x \"expanded\"><!ENTITY f SYSTEM \"file:///etc/passwd\">]>"
      "<a ID=\"&x;\"><Issuer>&f;</Issuer></a>";
  Assertion assertion;
  base::Error err = Unmarshal(text, &assertion);
  ASSERT_TRUE(err);
  // The record may be partly filled when decoding fails, so the field is checked as well as the
  // error.
  EXPECT_EQ(assertion.ID.find("expanded"), std::string::npos);
}

TEST_F(UnmarshalTest, SizeAndDepthAreBounded) {
  DecodeLimits limits;
  limits.MaxBytes = 64;
  Assertion assertion;
  // 7 characters before the x's, 100 x's and 3 after make the 110 bytes named in the message.
  const std::string big = "<a ID=\"" + std::string(100, 'x') + "\"/>";
  base::Error err = Unmarshal(big, &assertion, limits);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "sts: token of 110 bytes exceeds the limit of 64 bytes");
  // The same text passes under the default limit of 1 MiB.
  EXPECT_FALSE(Unmarshal(big, &assertion));
  EXPECT_EQ(assertion.ID, std::string(100, 'x'));

  // Elements the records do not hold are skipped without recursion; the limit bounds the
  // nesting that is decoded.
  const std::string nested =
      "<a><Subject><SubjectConfirmation><SubjectConfirmationData NotOnOrAfter=\"t\"/>"
      "</SubjectConfirmation></Subject></a>";
  limits = DecodeLimits{};
  // Three elements nest inside <a>: Subject, SubjectConfirmation and SubjectConfirmationData. A
  // limit of 2 therefore fails and 3 is just enough; the outermost element is not counted.
  limits.MaxDepth = 2;
  err = Unmarshal(nested, &assertion, limits);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "xml: elements nest deeper than the decoder's limit of 2");
  limits.MaxDepth = 3;
  EXPECT_FALSE(Unmarshal(nested, &assertion, limits));
  EXPECT_EQ(assertion.Subject.SubjectConfirmation.SubjectConfirmationData.NotOnOrAfter, "t");
}

}  // namespace
}  // namespace peldor::torvane::sts::internal
