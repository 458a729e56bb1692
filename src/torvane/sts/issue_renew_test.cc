// The token service requests Issue and Renew over the SOAP client, against the stand-in
// web-services endpoint.
#include <gtest/gtest.h>

#include <boost/url/url.hpp>

#include "testing/soap_endpoint.h"
#include "testing/xml_c14n.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/request.h"
#include "torvane/sts/internal/unmarshal.h"

namespace peldor::torvane::sts::internal {
namespace {

// A single response that can stand alone, as Renew expects, or inside a collection, as Issue
// expects. It declares wst and wsu itself, so it works in either place. The assertion declares
// saml2 on its own start tag and has a space before Issuer; that space shows whether the text is
// kept exactly as received.
constexpr std::string_view kResponse =
    R"(<wst:RequestSecurityTokenResponse xmlns:wst="http://docs.oasis-open.org/ws-sx/ws-trust/200512" )"
    R"(xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">)"
    R"(<wst:RequestedSecurityToken><saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" )"
    R"(ID="_a"> <saml2:Issuer>i</saml2:Issuer></saml2:Assertion></wst:RequestedSecurityToken>)"
    R"(<wst:Lifetime><wsu:Created>c</wsu:Created><wsu:Expires>e</wsu:Expires></wst:Lifetime>)"
    R"(</wst:RequestSecurityTokenResponse>)";

// Callers dereference the returned pointer inside the call to Issue or Renew. The temporary lives
// until the end of that full expression, so the client outlasts the request.
std::shared_ptr<dal25::soap::Client> ClientFor(const testing::SoapEndpoint& endpoint) {
  return dal25::soap::NewClient(boost::urls::url(endpoint.Url("/sts/STSService")), false);
}

// Sets only the type, the request type and a lifetime. The remaining optional fields stay empty
// and are omitted by the encoder.
RequestSecurityToken Request(std::string type) {
  RequestSecurityToken req;
  req.TokenType = "urn:oasis:names:tc:SAML:2.0:assertion";
  req.RequestType = std::move(type);
  req.Lifetime = std::make_shared<Lifetime>(Lifetime{"c", "e"});
  return req;
}

class RequestTest : public ::testing::Test {
 protected:
  // Runs before each test; registration itself happens once per process.
  void SetUp() override { RegisterTypes(); }
};

// The answer wraps the response in a collection, and Issue is expected to return the response
// inside it.
TEST_F(RequestTest, IssueSendsTheRequestAndReturnsTheCollectionsResponse) {
  testing::SoapEndpoint endpoint;
  endpoint.AnswerWith(
      {200,
       {},
       testing::ResponseEnvelope("<wst:RequestSecurityTokenResponseCollection "
                                 "xmlns:wst=\"http://docs.oasis-open.org/ws-sx/ws-trust/200512\">" +
                                 std::string(kResponse) +
                                 "</wst:RequestSecurityTokenResponseCollection>")});
  auto [res, err] = Issue(base::Context::Background(), *ClientFor(endpoint),
                          Request("http://docs.oasis-open.org/ws-sx/ws-trust/200512/Issue"));
  ASSERT_FALSE(err) << err.Text();
  // The result is a pointer that can be null without an error, so it is checked separately before
  // use.
  ASSERT_TRUE(res);
  // The text must match byte for byte, including the space before Issuer. Parsing and rewriting
  // the assertion could alter it and so break any signature it carries.
  EXPECT_EQ(res->RequestedSecurityToken.Assertion,
            R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" )"
            R"(ID="_a"> <saml2:Issuer>i</saml2:Issuer></saml2:Assertion>)");
  ASSERT_TRUE(res->Lifetime);
  EXPECT_EQ(res->Lifetime->Expires, "e");

  const auto requests = endpoint.Requests();
  // Must hold before the first entry is read, and shows that one call to Issue sends exactly one
  // request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].operation, "RequestSecurityToken");
  EXPECT_EQ(requests[0].operation_ns, WSTNamespace);
  // The body is brought to canonical form first, so the search below does not depend on how the
  // encoder happened to lay out the element.
  const std::string sent =
      testing::ExclusiveC14N(requests[0].body, WSTNamespace, "RequestSecurityToken");
  EXPECT_NE(sent.find("<RequestType>http://docs.oasis-open.org/ws-sx/ws-trust/200512/Issue"
                      "</RequestType>"),
            std::string::npos)
      << sent;
}

TEST_F(RequestTest, RenewReturnsTheSingleResponse) {
  testing::SoapEndpoint endpoint;
  // The same response as in the Issue test, but without the collection around it.
  endpoint.AnswerWith({200, {}, testing::ResponseEnvelope(kResponse)});
  auto [res, err] = Renew(base::Context::Background(), *ClientFor(endpoint),
                          Request("http://docs.oasis-open.org/ws-sx/ws-trust/200512/Renew"));
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->RequestedSecurityToken.Assertion.starts_with("<saml2:Assertion "));
}

// Separates two outcomes that callers must handle differently: a null result with no error when
// the answer holds no token response, and a null result with an error when the service reports a
// fault.
TEST_F(RequestTest, AnAnswerWithoutTokenIsAbsentAndAFaultIsTheError) {
  testing::SoapEndpoint endpoint;
  // Well-formed, but with an element that neither call looks for. The answer stays in place for
  // both calls below.
  endpoint.AnswerWith({200, {}, testing::ResponseEnvelope("<Other/>")});
  auto [none, none_err] = Issue(base::Context::Background(), *ClientFor(endpoint), Request("x"));
  EXPECT_FALSE(none_err) << none_err.Text();
  EXPECT_FALSE(none);
  auto [renewed, renew_err] =
      Renew(base::Context::Background(), *ClientFor(endpoint), Request("x"));
  EXPECT_FALSE(renew_err);
  EXPECT_FALSE(renewed);

  // Replaces the earlier answer, so the next call gets a fault with status 500.
  endpoint.AnswerWith(
      {500, {}, testing::FaultEnvelope("ns0:FailedAuthentication", "Invalid credentials", "")});
  auto [res, err] = Issue(base::Context::Background(), *ClientFor(endpoint), Request("x"));
  EXPECT_FALSE(res);
  // As gives null when the error is of another type, so this has to stop the test before the next
  // line reads the fault through the pointer.
  ASSERT_NE(err.As<dal25::soap::soapFaultError>(), nullptr) << err.Text();
  EXPECT_EQ(err.As<dal25::soap::soapFaultError>()->fault.String, "Invalid credentials");
}

}  // namespace
}  // namespace peldor::torvane::sts::internal
