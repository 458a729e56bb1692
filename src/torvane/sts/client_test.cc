// The token service client against the stand-in management server with its stand-in lookup and
// token services: the requests Issue and Renew send (checked by the service's own signature
// check and by libxml2), the signer they return, the lifetime forms of the answer, and the
// endpoint trusted by the thumbprint the lookup service registered.
#include "torvane/sts/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/crypto/base64.h"
#include "base/crypto/x509.h"
#include "testing/background.h"
#include "testing/lookup_service.h"
#include "testing/mgmt_server.h"
#include "testing/saml_assertion.h"
#include "testing/sts_service.h"
#include "testing/tls_ca.h"
#include "testing/xml_c14n.h"
#include "torvane/dal25/soap/call_context.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/session/manager.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/unmarshal.h"
#include "torvane/sts/rsa_cert_test_util.h"

namespace peldor::torvane::sts {
namespace {

namespace crypto = base::crypto;
using ::testing::HasSubstr;
using ::testing::Not;

using peldor::testing::kCtx;
// Spelled out here instead of using internal::WSUNamespace, so a mistaken change to that constant
// makes the comparison fail.
constexpr std::string_view kWsuNs =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
// Ends in a slash, unlike internal::WSTNamespace, so that "Issue" or "PublicKey" can be appended
// directly.
constexpr std::string_view kTrust = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/";

// The text of the first element `tag` of `xml`.
std::string Inner(const std::string& xml, const std::string& tag) {
  // Matches the opening of the tag without its '>', so attributes are allowed: <wsu:Created
  // xmlns:wsu="x">T</wsu:Created> gives T. A longer name with the same beginning would match too.
  // An absent tag gives an empty string.
  std::size_t at = xml.find("<" + tag);
  if (at == std::string::npos) return "";
  at = xml.find('>', at) + 1;
  return xml.substr(at, xml.find("</" + tag + ">", at) - at);
}

// The request element of a token request as libxml2 canonicalises it.
std::string RequestOf(const testing::SoapRequest& req) {
  // Canonical form fixes attribute order, quoting and namespace placement, which lets a test
  // compare the whole element as one string.
  return testing::ExclusiveC14N(req.body, internal::WSTNamespace, "RequestSecurityToken");
}

// Gives each test its own management server with lookup and token services attached, plus a
// logged-in client. Tests change the services' answers first and then make the call under test.
class StsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The types must be registered before the first answer is decoded.
    internal::RegisterTypes();
    client_ = LoggedIn();
  }

  // Each call opens a separate SOAP client and session. It uses EXPECT, not ASSERT, because ASSERT
  // needs a function that returns void.
  std::shared_ptr<dal25::Client> LoggedIn() {
    auto soap_client = dal25::soap::NewClient(boost::urls::url(server_.Url()), false);
    // The server's certificate comes from a test authority that the system does not know, so its
    // CA file has to be loaded before the first connection.
    EXPECT_FALSE(soap_client->SetRootCAs(server_.CaFile()));
    auto [client, err] = dal25::NewClient(kCtx, soap_client);
    EXPECT_FALSE(err) << err.Text();
    EXPECT_FALSE(session::Manager(client).Login(kCtx, session::UserInfo{"user", "pass"}));
    return client;
  }

  // The lookup service is asked inside NewClient, so registrations must be in place before this is
  // called.
  std::shared_ptr<Client> StsClient(const std::shared_ptr<dal25::Client>& c) {
    auto [client, err] = NewClient(kCtx, c);
    EXPECT_FALSE(err) << err.Text();
    return client;
  }

  // Declared first because the two services below are built from it; members are destroyed in
  // reverse order, so it also outlives them.
  testing::MgmtServer server_;
  testing::LookupService lookup_{server_};
  testing::StsService sts_{server_};
  testing::TestCa ca_;
  std::shared_ptr<dal25::Client> client_;
};

// Follows one certificate request from end to end: the exact body sent, the signature over it, the
// signer returned, and a login with the new token.
TEST_F(StsClientTest, IssueWithACertificate) {
  auto cert = RsaCert(ca_);
  TokenRequest req;
  req.Certificate = cert;
  req.Renewable = true;
  req.Delegatable = true;
  req.Lifetime = std::chrono::hours(1);
  auto [signer, err] = StsClient(client_)->Issue(kCtx, req);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(signer);

  ASSERT_EQ(sts_.Requests().size(), 1u);
  const testing::SoapRequest sent = sts_.Requests().back();
  // Checks records the service's verdict on the signature; an empty error means it verified.
  EXPECT_EQ(sts_.Checks().back().error, "");
  EXPECT_EQ(sent.path, "/sts/STSService");
  // The action has an RST/ step that the RequestType in the body lacks: .../200512/RST/Issue here,
  // .../200512/Issue there.
  EXPECT_EQ(sent.header.Get("SOAPAction"), std::string(kTrust) + "RST/Issue");
  const std::string request = RequestOf(sent);
  // The times depend on the clock, so they are read from the request and put back into the
  // expected text; their distance is checked on its own.
  const std::string created = Inner(request, "wsu:Created");
  const std::string expires = Inner(request, "wsu:Expires");
  auto [created_at, created_err] = ParseTime(created);
  auto [expires_at, expires_err] = ParseTime(expires);
  ASSERT_FALSE(created_err || expires_err) << request;
  // Equality can be exact because both times derive from a single clock reading.
  EXPECT_EQ(expires_at - created_at, std::chrono::hours(1));
  // Exclusive canonicalisation declares a prefix on the element that first uses it. Lifetime does
  // not use wsu, so Created and Expires each carry the declaration.
  const std::string wsu = " xmlns:wsu=\"" + std::string(kWsuNs) + "\"";
  // The whole element is compared, so a change in the order of its children fails as well as a
  // change in their content.
  EXPECT_EQ(request,
            "<RequestSecurityToken xmlns=\"http://docs.oasis-open.org/ws-sx/ws-trust/200512\">"
            "<TokenType>urn:oasis:names:tc:SAML:2.0:assertion</TokenType>"
            "<RequestType>" +
                std::string(kTrust) +
                "Issue</RequestType>"
                "<Lifetime><wsu:Created" +
                wsu + ">" + created + "</wsu:Created><wsu:Expires" + wsu + ">" + expires +
                "</wsu:Expires></Lifetime>"
                "<Renewing Allow=\"true\" OK=\"false\"></Renewing>"
                "<Delegatable>true</Delegatable>"
                "<KeyType>" +
                std::string(kTrust) +
                "PublicKey</KeyType>"
                "<SignatureAlgorithm>http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"
                "</SignatureAlgorithm>"
                "<UseKey Sig=\"" +
                signer->keyID + "\"></UseKey></RequestSecurityToken>");
  EXPECT_EQ(signer->keyID.size(), 37u);
  // An XML id may not begin with a digit, so the underscore keeps a generated id valid; it counts
  // as one of the 37 characters.
  EXPECT_EQ(signer->keyID.front(), '_');
  // This Id has to equal the Sig value of UseKey, or the request would point to a signature that
  // is not there.
  EXPECT_THAT(sent.body, HasSubstr("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
                                   "Id=\"" +
                                   signer->keyID + "\">"));

  // The assertion must come back byte for byte: it can carry its own signature, which writing the
  // XML anew could break.
  EXPECT_EQ(signer->Token, sts_.LastAssertion());
  EXPECT_EQ(signer->Certificate, cert);
  // The lifetime is taken from the answer, not the request: one hour was asked for and five
  // minutes were granted.
  EXPECT_EQ(signer->Lifetime.Expires - signer->Lifetime.Created, std::chrono::minutes(5));

  // The token logs the service in to the management server.
  dal25::soap::Header header;
  header.SignWith(signer);
  session::Manager manager(client_);
  // The signer reaches LoginByToken through the call context, the same way the client passes it
  // for token requests.
  base::Error login = manager.LoginByToken(dal25::soap::WithHeader(kCtx, header));
  EXPECT_FALSE(login) << login.Text();
}

// Runs through combinations of user, certificate, key type and token. Each row states either the
// error expected before sending or the fragments the sent body must and must not hold.
TEST_F(StsClientTest, RequestKinds) {
  auto cert = RsaCert(ca_);
  auto user = std::make_shared<Userinfo>(Userinfo{"admin@local.test", "secret"});
  // Made for the certificate the renewal presents, so the old token and the signing key belong
  // together.
  const std::string old_token =
      testing::SamlAssertion({.id = "_old", .certificate = cert->Certificate.front()});
  auto sts = StsClient(client_);
  struct Case {
    const char* name;
    TokenRequest req;
    bool renew;
    std::string error;  // empty: the request is sent and answered
    std::vector<std::string> sent;
    std::vector<std::string> not_sent;
  } cases[] = {
      {"user only",
       {.Userinfo = user},
       false,
       "",
       {"<KeyType>" + std::string(kTrust) + "Bearer</KeyType>",
        "<Renewing Allow=\"false\" OK=\"false\"></Renewing>",
        "<wsse:Username>admin@local.test</wsse:Username>"},
       {"UseKey", "ds:Signature", "BinarySecurityToken"}},
      {"key type given with a certificate",
       {.Certificate = cert, .KeyType = std::string(kTrust) + "Bearer"},
       false,
       "",
       {"<KeyType>" + std::string(kTrust) + "Bearer</KeyType>", "<UseKey Sig=\"_"},
       {}},
      {"nothing to authenticate",
       {},
       false,
       "one of TokenRequest Certificate or Userinfo is required",
       {},
       {}},
      {"renew without a token",
       {.Certificate = cert},
       true,
       "TokenRequest Token is required",
       {},
       {}},
      {"renew with nothing",
       {.Token = "<a/>"},
       true,
       "one of TokenRequest Certificate or Userinfo is required",
       {},
       {}},
      {"renew",
       {.Certificate = cert, .Token = old_token},
       true,
       "",
       {std::string(kTrust) + "Renew</RequestType>",
        "<RenewTarget>" + old_token + "</RenewTarget>"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The service keeps requests from earlier cases, so each case compares against the count at
    // its start.
    const std::size_t before = sts_.Requests().size();
    auto [signer, err] = c.renew ? sts->Renew(kCtx, c.req) : sts->Issue(kCtx, c.req);
    if (!c.error.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Text(), c.error);
      EXPECT_EQ(signer, nullptr);
      // An unchanged count shows that the request was refused locally, before anything went out.
      EXPECT_EQ(sts_.Requests().size(), before);
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    ASSERT_TRUE(signer);
    ASSERT_EQ(sts_.Requests().size(), before + 1);
    // The check passes exactly when a certificate was given. A user-only request carries no
    // signature, so the check reports an error although the service still answers with a token.
    EXPECT_EQ(sts_.Checks().back().error.empty(), c.req.Certificate != nullptr)
        << sts_.Checks().back().error;
    const testing::SoapRequest sent = sts_.Requests().back();
    EXPECT_EQ(sent.header.Get("SOAPAction"),
              std::string(kTrust) + (c.renew ? "RST/Renew" : "RST/Issue"));
    // Fragments are sought in the raw body, not the canonical form, so they also cover the
    // security header, where the user name and signature are.
    for (const std::string& part : c.sent) EXPECT_THAT(sent.body, HasSubstr(part));
    for (const std::string& part : c.not_sent) EXPECT_THAT(sent.body, Not(HasSubstr(part)));
    EXPECT_EQ(signer->Token, sts_.LastAssertion());
  }
}

// Covers well-formed, malformed and absent lifetimes, then answers without a token. Malformed
// times still yield a signer, while a missing token or a fault does not.
TEST_F(StsClientTest, LifetimeOfTheAnswer) {
  auto sts = StsClient(client_);
  TokenRequest req;
  req.Certificate = RsaCert(ca_);
  using Times = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    testing::StsService::Answer answer;
    Times lifetime;
    // Separate from error because both can hold: six fraction digits give a signer whose token is
    // usable along with a lifetime error.
    bool signer;
    bool error;
    base::Duration length;
  } cases[] = {
      {"five minutes", testing::StsService::Answer::kToken,
       std::make_pair("2023-07-01T09:05:03.120Z", "2023-07-01T09:10:03.120Z"), true, false,
       std::chrono::minutes(5)},
      {"six fraction digits",
       testing::StsService::Answer::kToken,
       std::make_pair("2023-07-01T09:05:03.120000Z", "2023-07-01T09:10:03.120Z"),
       true,
       true,
       {}},
      {"numeric zone",
       testing::StsService::Answer::kToken,
       std::make_pair("2023-07-01T09:05:03.120Z", "2023-07-01T09:10:03.120+00:00"),
       true,
       true,
       {}},
      {"no lifetime", testing::StsService::Answer::kToken, std::nullopt, true, false, {}},
      {"no token response", testing::StsService::Answer::kEmpty, std::nullopt, false, true, {}},
      {"fault", testing::StsService::Answer::kFault, std::nullopt, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are replaced for each case, since the service would otherwise go on answering
    // as in the case before.
    sts_.SetAnswer(c.answer);
    sts_.SetLifetime(c.lifetime);
    auto [signer, err] = sts->Issue(kCtx, req);
    EXPECT_EQ(signer != nullptr, c.signer);
    EXPECT_EQ(static_cast<bool>(err), c.error) << err.Text();
    // Nothing further can be checked without a signer; the two expectations above have already
    // judged the case.
    if (!signer) continue;
    if (c.lifetime && !c.error) {
      // Formatting the parsed time must give back the sent text, which shows that the
      // milliseconds, .120 here, survived.
      EXPECT_EQ(FormatTime(signer->Lifetime.Created), c.lifetime->first);
      EXPECT_EQ(signer->Lifetime.Expires - signer->Lifetime.Created, c.length);
    }
    if (!c.lifetime) {
      // A missing lifetime is not an error, so zero times are how a caller can tell that the
      // service stated none.
      EXPECT_EQ(signer->Lifetime.Created, base::Time{});
      EXPECT_EQ(signer->Lifetime.Expires, base::Time{});
    }
  }
  // The loop checks merely that an error exists; this repeats the fault to check its type.
  sts_.SetAnswer(testing::StsService::Answer::kFault);
  auto [signer, err] = sts->Issue(kCtx, req);
  // A non-null result shows that the fault is still reachable as a typed error and was not
  // flattened into text.
  EXPECT_NE(err.As<dal25::soap::soapFaultError>(), nullptr) << err.Text();
}

TEST_F(StsClientTest, TheRegisteredEndpointIsTrustedByItsThumbprint) {
  // This authority is never added to the client's roots, so ordinary chain checking rejects the
  // certificate and a registered thumbprint is what can make it acceptable.
  testing::TestCa untrusted("untrusted sts ca");
  testing::IssuedCert cert = untrusted.Issue();
  // The token service gets a second address with its own certificate; the port is known only once
  // it listens, so the URL is built afterwards.
  const int port = sts_.Listen("127.0.0.1", cert);
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/sts/STSService";
  TokenRequest req;
  req.Certificate = RsaCert(ca_);

  struct Case {
    const char* name;
    // The registration holds the whole certificate in base64, not a thumbprint; the thumbprint is
    // derived from it on the client's side.
    std::vector<std::string> trust;
    bool reached;
  } cases[] = {
      {"thumbprint registered", {crypto::Base64Encode(crypto::StdEncoding, cert.der)}, true},
      {"no certificate registered", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lookup_.SetRegistrations({{.endpoints = {{.url = url, .ssl_trust = c.trust}}}});
    // Thumbprints are shared with the management client, so reusing one would carry the first
    // case's trust into the second and let it connect.
    auto management = LoggedIn();
    auto sts = StsClient(management);
    // Holds in both cases: the second fails for want of trust, not because it fell back to
    // DefaultPath.
    EXPECT_EQ(std::string(sts->SoapClient->URL().buffer()), url);
    const std::size_t before = sts_.Requests().size();
    auto [signer, err] = sts->Issue(kCtx, req);
    EXPECT_EQ(signer != nullptr, c.reached) << err.Text();
    EXPECT_EQ(static_cast<bool>(err), !c.reached);
    // A refused certificate ends the connection during the TLS handshake, so the service never
    // sees a request.
    EXPECT_EQ(sts_.Requests().size(), before + (c.reached ? 1 : 0));
    if (c.reached) {
      // The port is not the HTTPS default, so it has to appear in the Host header.
      EXPECT_EQ(sts_.Requests().back().header.Get("Host"), "127.0.0.1:" + std::to_string(port));
    }
  }
}

}  // namespace
}  // namespace peldor::torvane::sts
