// Envelope signing, checked independently: libxml2 canonicalises what the endpoint received,
// OpenSSL verifies the signature with the leaf certificate's public key.
#include "torvane/sts/signer.h"

#include <gtest/gtest.h>

#include <boost/url/url.hpp>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "base/clock/clock.h"
#include "base/crypto/base64.h"
#include "base/crypto/digest.h"
#include "base/crypto/rsa.h"
#include "testing/soap_endpoint.h"
#include "testing/tls_ca.h"
#include "testing/xml_c14n.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/soap/call_context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/sts/canonical_body.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/request.h"
#include "torvane/sts/internal/unmarshal.h"
#include "torvane/sts/rsa_cert_test_util.h"
#include "testing/source_root.h"

namespace peldor::torvane::sts {
namespace {

namespace crypto = base::crypto;
using namespace internal;

constexpr std::string_view kSOAP = "http://schemas.xmlsoap.org/soap/envelope/";
// The token is compared verbatim in the sent envelopes, and its ID, "_assertion-1", is what the
// key identifier must contain.
constexpr std::string_view kAssertionToken =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_assertion-1" )"
    R"(Version="2.0"><saml2:Issuer>https://sso.peldor.test</saml2:Issuer></saml2:Assertion>)";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TestData(const std::string& name) {
  return peldor::testing::SourceRoot() + "/src/torvane/sts/testdata/" + name;
}

// The text of the first element `tag` ("ds:DigestValue") of `xml`, `n`-th occurrence.
std::string InnerText(const std::string& xml, const std::string& tag, int n = 0) {
  // Each round searches on from just behind the previous match, so n = 1 with "ds:DigestValue"
  // gives the second digest, which is the body's. Too few matches give an empty text.
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = xml.find("<" + tag, at);
    if (at == std::string::npos) return "";
    at += tag.size() + 1;
  }
  // Skips any attributes up to the end of the start tag.
  at = xml.find('>', at) + 1;
  return xml.substr(at, xml.find("</" + tag + ">", at) - at);
}

// The element `tag` of `xml` as written, from its start tag to its end tag.
std::string Element(const std::string& xml, const std::string& tag) {
  // The tag is matched as a prefix, so "ds:Signature" would also match "<ds:SignatureValue"; the
  // callers rely on the wanted element coming first.
  std::size_t begin = xml.find("<" + tag);
  std::string end = "</" + tag + ">";
  std::size_t stop = xml.find(end, begin);
  if (begin == std::string::npos || stop == std::string::npos) return "";
  return xml.substr(begin, stop + end.size() - begin);
}

// The value of the first attribute `name` in `xml`.
std::string Attribute(const std::string& xml, const std::string& name) {
  // The leading space makes the whole name count: "Id" does not match inside "wsu:Id". The 3 added
  // below is that space plus the equals sign and the opening quote.
  std::size_t at = xml.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  return xml.substr(at, xml.find('"', at) - at);
}

std::string Digest(std::string_view text) {
  return crypto::Base64Encode(crypto::StdEncoding, crypto::SHA256(text));
}

// What an independent verifier checks on a signed envelope; empty when it holds.
std::string Verify(const std::string& envelope, const crypto::KeyPair& cert) {
  // The parts are canonicalised out of the whole received envelope, so namespaces declared on
  // outer elements are dealt with as a real verifier would deal with them. None of the signer's
  // own canonical text is used.
  const std::string timestamp = testing::ExclusiveC14N(envelope, WSUNamespace, "Timestamp");
  const std::string body = testing::ExclusiveC14N(envelope, kSOAP, "Body");
  const std::string signed_info = testing::ExclusiveC14N(envelope, DSIGNamespace, "SignedInfo");
  if (timestamp.empty() || body.empty() || signed_info.empty()) return "elements missing";
  // The digest order is part of the check: occurrence 0 belongs to the timestamp and occurrence 1
  // to the body.
  if (Digest(timestamp) != InnerText(envelope, "ds:DigestValue", 0)) return "timestamp digest";
  if (Digest(body) != InnerText(envelope, "ds:DigestValue", 1)) return "body digest";
  // The signer signs text it built itself, so SignedInfo must also have been sent in exactly its
  // canonical form.
  if (signed_info != Element(envelope, "ds:SignedInfo")) return "SignedInfo not canonical";
  auto [signature, b64_err] =
      crypto::Base64Decode(crypto::StdEncoding, InnerText(envelope, "ds:SignatureValue"));
  if (b64_err) return b64_err.Text();
  auto [key, key_err] = crypto::PublicKeyFromCertificate(cert.Certificate.front());
  if (key_err) return key_err.Text();
  // The key comes from the certificate, which shows that the private key used for signing belongs
  // to it.
  if (base::Error err = crypto::VerifyPKCS1v15SHA256(key.get(), signed_info, signature)) {
    return err.Text();
  }
  return "";
}

// A login body that offers the canonical text of its request, as the single-sign-on
// administration login does.
struct AdminLogin {
  std::string User;
};
PELDOR_RECORD(AdminLogin, "ststest", PELDOR_FIELD(User, R"(xml:"user")"))

struct AdminLoginBody : dal25::soap::BodyRecord<AdminLoginBody> {
  std::shared_ptr<AdminLogin> Req;
  std::shared_ptr<dal25::soap::Fault> Fault_;

  // Written by hand in canonical form, which works because the user name used in the tests needs
  // no escaping. `Req` must be set.
  base::Result<std::string> C14N() const {
    return {"<Login xmlns=\"urn:admin\"><user>" + Req->User + "</user></Login>", {}};
  }
};
PELDOR_RECORD(AdminLoginBody, "ststest", PELDOR_FIELD(Req, R"(xml:"urn:admin Login,omitempty")"),
              PELDOR_FIELD(Fault_, dal25::soap::kFaultTag))
PELDOR_HOOKS(AdminLoginBody, CanonicalBodyHook<AdminLoginBody>())

// A body the signer does not know.
struct OtherBody : dal25::soap::BodyRecord<OtherBody> {
  // The same shape as the body above but without the canonical hook, which is what makes a
  // holder-of-key signer refuse it.
  std::shared_ptr<AdminLogin> Req;
  std::shared_ptr<dal25::soap::Fault> Fault_;
};
PELDOR_RECORD(OtherBody, "ststest", PELDOR_FIELD(Req, R"(xml:"urn:other Other,omitempty")"),
              PELDOR_FIELD(Fault_, dal25::soap::kFaultTag))

RequestSecurityToken TokenRequestRecord() {
  RequestSecurityToken req;
  req.TokenType = "urn:oasis:names:tc:SAML:2.0:assertion";
  req.RequestType = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Issue";
  req.Lifetime = std::make_shared<internal::Lifetime>(
      internal::Lifetime{"2023-07-01T09:05:03.120Z", "2023-07-01T09:10:03.120Z"});
  req.Renewing = std::make_shared<Renewing>(Renewing{true, false});
  req.KeyType = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/PublicKey";
  req.SignatureAlgorithm = std::string(SignatureRSASHA256);
  // The same identifier as the keyID that HolderOfKey sets, so the request's UseKey names the
  // signature made over it.
  req.UseKey = std::make_shared<UseKey>(UseKey{"_key-1"});
  return req;
}

// The envelope text `signer` makes for `body`, as the SOAP client hands it over.
base::Result<std::string> SignBody(Signer& signer, dal25::soap::HasFault& body,
                                   std::string cookie = "") {
  // Calls the signer without a client or a network, so the text can be examined before anything is
  // sent. The cookie stands in for a session that is already open.
  dal25::soap::Envelope envelope;
  envelope.Header = std::make_shared<dal25::soap::Header>();
  envelope.Header->Cookie = std::move(cookie);
  envelope.Body.Record = body.Record();
  return signer.Sign(envelope);
}

class SignerTest : public ::testing::Test {
 protected:
  // Done before each test, ahead of any encoding or decoding of the records.
  void SetUp() override { RegisterTypes(); }

  std::shared_ptr<Signer> HolderOfKey() {
    auto signer = std::make_shared<Signer>();
    signer->Token = std::string(kAssertionToken);
    signer->Certificate = RsaCert(ca_);
    signer->keyID = "_key-1";
    return signer;
  }

  // Sends a token login signed by `signer` and returns the envelope the endpoint received.
  std::string TokenLogin(const std::shared_ptr<Signer>& signer) {
    // The envelope is taken from the endpoint and not from the signer, so whatever the client does
    // to the text on its way is verified too. No recorded request gives an empty text.
    endpoint_.AnswerWith({200, {}, testing::ResponseEnvelope("<LoginByTokenResponse/>")});
    auto client = dal25::soap::NewClient(boost::urls::url(endpoint_.Url()), false);
    dal25::soap::Header header;
    header.SignWith(signer);
    dal25::types::LoginByToken req;
    req.This = {"SessionManager", "SessionManager"};
    // Only the request the endpoint saw is checked, not the login's answer.
    std::ignore = dal25::methods::LoginByToken(
        dal25::soap::WithHeader(base::Context::Background(), header), *client, req);
    auto requests = endpoint_.Requests();
    return requests.empty() ? "" : requests.back().body;
  }

  testing::TestCa ca_;
  testing::SoapEndpoint endpoint_;
};

TEST_F(SignerTest, HolderOfKeyTokenLoginVerifiesIndependently) {
  auto signer = HolderOfKey();
  const std::string sent = TokenLogin(signer);
  ASSERT_FALSE(sent.empty());
  // An empty result means that digests, canonical form and signature all hold; otherwise the text
  // names the first check that failed.
  EXPECT_EQ(Verify(sent, *signer->Certificate), "");

  // The time form has a fixed width: 2023-07-01T09:05:03.120Z has 24 characters.
  ASSERT_EQ(InnerText(sent, "wsu:Created").size(), 24u);
  EXPECT_NE(sent.find(std::string(kAssertionToken)), std::string::npos);
  EXPECT_NE(sent.find("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
                      "Id=\"_key-1\">"),
            std::string::npos);
  // The key information points to the token by the assertion's ID, and is compared as one piece so
  // that attribute order and prefixes are pinned too.
  EXPECT_NE(sent.find("<ds:KeyInfo><wsse:SecurityTokenReference xmlns:wsse11=\"" +
                      std::string(WSSE11Namespace) + "\" wsse11:TokenType=\"" +
                      std::string(SAMLTokenV20) + "\"><wsse:KeyIdentifier ValueType=\"" +
                      std::string(SAMLKeyIdentifier) +
                      "\">_assertion-1</wsse:KeyIdentifier></wsse:SecurityTokenReference>"
                      "</ds:KeyInfo>"),
            std::string::npos)
      << sent;
  const std::string timestamp_id = Attribute(Element(sent, "wsu:Timestamp"), "wsu:Id");
  const std::string body_id = Attribute(Element(sent, "soap:Body"), "wsu:Id");
  // An underscore and the 36 characters of a UUID.
  EXPECT_EQ(timestamp_id.size(), 37u);
  EXPECT_EQ(body_id.size(), 37u);
  EXPECT_EQ(Attribute(Element(sent, "ds:SignedInfo"), "URI"), "#" + timestamp_id);
  // Cutting at the end of the first reference leaves the second one's URI as the first to be
  // found.
  const std::string second = Element(sent, "ds:SignedInfo");
  EXPECT_EQ(Attribute(second.substr(second.find("</ds:Reference>")), "URI"), "#" + body_id);
  // The body carries the login without a namespace attribute.
  EXPECT_NE(sent.find("\"><LoginByToken><_this type=\"SessionManager\">SessionManager</_this>"
                      "</LoginByToken></soap:Body>"),
            std::string::npos)
      << sent;
}

TEST_F(SignerTest, KnownAnswerOfATokenLogin) {
  auto [cert, err] = crypto::X509KeyPair(ReadFile(TestData("signer_cert.pem")),
                                         ReadFile(TestData("signer_key.pem")));
  ASSERT_FALSE(err) << err.Text();
  // With the time, the identifiers and the key fixed, nothing random is left: PKCS #1 v1.5
  // signatures are deterministic, so the whole envelope can be compared byte for byte.
  base::FakeClock clock(base::Time(std::chrono::milliseconds(1688202303120)));
  Signer signer;
  signer.Token = std::string(kAssertionToken);
  signer.Certificate = std::make_shared<crypto::KeyPair>(cert);
  signer.keyID = "_key-1";
  signer.clock = &clock;
  // The first identifier, ending in 1, goes to the timestamp and the second to the body. Taking
  // them in another order in the signer would change the expected text. The counter has room for
  // one digit.
  int next = 0;
  signer.ids = [&next]() -> base::Result<std::string> {
    return {"_00000000-0000-4000-8000-00000000000" + std::to_string(++next), {}};
  };
  dal25::methods::Body<dal25::types::LoginByToken, dal25::types::LoginByTokenResponse> body(
      "LoginByToken");
  body.Req = std::make_shared<dal25::types::LoginByToken>();
  body.Req->This = {"SessionManager", "SessionManager"};
  auto [envelope, sign_err] = SignBody(signer, body);
  ASSERT_FALSE(sign_err) << sign_err.Text();
  const std::string expected = ReadFile(TestData("token_login_envelope.xml"));
  // The stored envelope is verified on its own first, so a wrong expectation cannot pass merely
  // because the signer makes the same mistake.
  EXPECT_EQ(Verify(expected, cert), "");
  EXPECT_EQ(envelope, expected);
  EXPECT_NE(envelope.find("<wsu:Created>2023-07-01T09:05:03.120Z</wsu:Created>"
                          "<wsu:Expires>2023-07-01T09:06:03.120Z</wsu:Expires>"),
            std::string::npos);
}

TEST_F(SignerTest, ASessionCookieComesFirstInTheHeader) {
  auto signer = HolderOfKey();
  AdminLoginBody body;
  body.Req = std::make_shared<AdminLogin>(AdminLogin{"admin"});
  auto [envelope, err] = SignBody(*signer, body, "tuvora_soap_session=\"abc\"");
  ASSERT_FALSE(err) << err.Text();
  // The signer adds its security entry to a copy of the caller's header, and the cookie must
  // survive that and stay in front.
  EXPECT_NE(envelope.find("<soap:Header><sltSessionCookie>"), std::string::npos) << envelope;
}

TEST_F(SignerTest, CanonicalBodyOfferVerifiesIndependently) {
  auto signer = HolderOfKey();
  endpoint_.AnswerWith({200, {}, testing::ResponseEnvelope("<LoginResponse/>")});
  auto client = dal25::soap::NewClient(boost::urls::url(endpoint_.Url()), false);
  dal25::soap::Header header;
  header.SignWith(signer);
  AdminLoginBody req;
  req.Req = std::make_shared<AdminLogin>(AdminLogin{"admin"});
  AdminLoginBody res;
  // The body goes through the client's ordinary round trip here, so the signer has to find the
  // canonical hook from the record's type alone.
  EXPECT_FALSE(
      client->RoundTrip(dal25::soap::WithHeader(base::Context::Background(), header), req, res));
  auto requests = endpoint_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Verify(requests[0].body, *signer->Certificate), "");
  // The hook's text must arrive unchanged as the whole content of the body, since that is what was
  // digested.
  EXPECT_NE(requests[0].body.find("<Login xmlns=\"urn:admin\"><user>admin</user></Login>"
                                  "</soap:Body>"),
            std::string::npos);
}

TEST_F(SignerTest, BearerTokenLoginIsNotSigned) {
  auto signer = std::make_shared<Signer>();
  signer->Token = std::string(kAssertionToken);
  const std::string sent = TokenLogin(signer);
  // A bearer token still gets a security header with a timestamp. The assertion follows the
  // timestamp directly and closes the header, so no signature or other token can stand between or
  // after them.
  EXPECT_NE(sent.find("<wsse:Security xmlns:wsse=\"" + std::string(WSSENamespace) +
                      "\" xmlns:wsu=\"" + std::string(WSUNamespace) + "\"><wsu:Timestamp "),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("</wsu:Timestamp>" + std::string(kAssertionToken) + "</wsse:Security>"),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("ds:Signature"), std::string::npos);
  // Unsigned, the login passes through the ordinary encoder and keeps its namespace attribute,
  // unlike the signed form.
  EXPECT_NE(sent.find("<LoginByToken xmlns=\"urn:dal25\">"), std::string::npos) << sent;
}

TEST_F(SignerTest, TokenRequestsCarryTheirCredentials) {
  // Without a certificate: a user-name token and nothing signed.
  Signer user_only;
  user_only.user = std::make_shared<Userinfo>(Userinfo{"svc@local.test", "secret"});
  RequestSecurityTokenBody body;
  body.Req = std::make_shared<RequestSecurityToken>(TokenRequestRecord());
  auto [plain, plain_err] = SignBody(user_only, body);
  ASSERT_FALSE(plain_err) << plain_err.Text();
  EXPECT_NE(plain.find("<wsse:UsernameToken><wsse:Username>svc@local.test</wsse:Username>"
                       "<wsse:Password>secret</wsse:Password></wsse:UsernameToken>"),
            std::string::npos)
      << plain;
  // Without a key there is no certificate to send, and the signer has no token either, so the user
  // name and password are the only credentials.
  EXPECT_EQ(plain.find("BinarySecurityToken"), std::string::npos);
  EXPECT_EQ(plain.find("ds:Signature"), std::string::npos);

  // With a certificate: the certificate token, referred to from the signature's key information.
  auto signer = HolderOfKey();
  // The same body record is used for both signers; what differs in the envelope comes from the
  // signer alone.
  auto [signed_text, err] = SignBody(*signer, body);
  ASSERT_FALSE(err) << err.Text();
  // The signer writes no XML declaration. Putting one in front does not disturb the signature,
  // which covers elements inside the envelope and not the text before it.
  const std::string envelope = "<?xml version=\"1.0\"?>" + signed_text;
  EXPECT_EQ(Verify(envelope, *signer->Certificate), "");
  const std::string token = Element(envelope, "wsse:BinarySecurityToken");
  // The certificate travels as the base64 of its DER bytes, without PEM lines.
  EXPECT_EQ(InnerText(envelope, "wsse:BinarySecurityToken"),
            crypto::Base64Encode(crypto::StdEncoding, signer->Certificate->Certificate.front()));
  EXPECT_EQ(Attribute(token, "EncodingType"), Base64BinaryEncoding);
  EXPECT_EQ(Attribute(token, "ValueType"), X509TokenV3);
  const std::string reference = Element(envelope, "ds:KeyInfo");
  // The reference must lead to the very token in this envelope, so its URI is compared with that
  // token's ID and not with a fixed value.
  EXPECT_EQ(Attribute(reference, "URI"), "#" + Attribute(token, "wsu:Id"));
  EXPECT_EQ(Attribute(reference, "ValueType"), X509TokenV3);
  EXPECT_EQ(Attribute(Element(envelope, "ds:Signature"), "Id"), "_key-1");
  // That namespace belongs to references to a SAML token. A token request refers to the
  // certificate instead.
  EXPECT_EQ(reference.find("wsse11"), std::string::npos);
}

TEST_F(SignerTest, AssertionWithoutIDGivesAnEmptyKeyIdentifier) {
  auto signer = HolderOfKey();
  // Well-formed XML whose root has no ID: signing goes on, and the identifier element is written
  // with an empty value.
  signer->Token = "<Assertion/>";
  AdminLoginBody body;
  body.Req = std::make_shared<AdminLogin>(AdminLogin{"admin"});
  auto [envelope, err] = SignBody(*signer, body);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_NE(envelope.find("\"></wsse:KeyIdentifier>"), std::string::npos) << envelope;
}

TEST_F(SignerTest, FailuresSendNothing) {
  struct Case {
    std::string name;
    // Each case starts from a working holder-of-key signer and spoils one thing, either the signer
    // through `setup` or the body through one of the flags.
    std::function<void(Signer&)> setup;
    bool other_body = false;
    bool act_as = false;
    std::string error;  // prefix
  } cases[] = {
      {"key is not RSA",
       [this](Signer& s) {
         // The default leaf does not hold an RSA key, so the signer fails before it looks at the
         // body.
         testing::IssuedCert leaf = ca_.Issue();
         auto [pair, err] = crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
         s.Certificate = std::make_shared<crypto::KeyPair>(std::move(pair));
       },
       false, false, "sts: rsa.PrivateKey is required"},
      {"token is not XML", [](Signer& s) { s.Token = "no token"; }, false, false, "EOF"},
      {"unknown body", [](Signer&) {}, true, false,
       "sts: cannot sign a request body of type ststest.OtherBody"},
      {"ActAs is not XML", [](Signer&) {}, false, true, "decode ActAs: "},
  };
  for (const Case& c : cases) {
    // Every case gets an endpoint of its own, so the check for no requests cannot be upset by an
    // earlier case.
    testing::SoapEndpoint endpoint;
    auto signer = HolderOfKey();
    c.setup(*signer);
    auto client = dal25::soap::NewClient(boost::urls::url(endpoint.Url()), false);
    dal25::soap::Header header;
    header.SignWith(signer);
    base::Context ctx = dal25::soap::WithHeader(base::Context::Background(), header);
    base::Error err;
    if (c.other_body) {
      OtherBody req, res;
      req.Req = std::make_shared<AdminLogin>();
      err = client->RoundTrip(ctx, req, res);
    } else if (c.act_as) {
      RequestSecurityTokenBody req, res;
      req.Req = std::make_shared<RequestSecurityToken>(TokenRequestRecord());
      // ActAs has to be decoded for the canonical text, so broken XML in it fails the signing of a
      // token request and not just its encoding.
      req.Req->ActAs = std::make_shared<Target>(Target{"not xml"});
      err = client->RoundTrip(ctx, req, res);
    } else {
      dal25::types::LoginByToken login;
      err = dal25::methods::LoginByToken(ctx, *client, login).err;
    }
    ASSERT_TRUE(err) << c.name;
    // Only the start of the text is compared, since the parts after the prefix can come from lower
    // layers.
    EXPECT_TRUE(err.Text().starts_with(c.error)) << c.name << ": " << err.Text();
    // The point of the test: a signing error must reach the caller before the client contacts the
    // server.
    EXPECT_TRUE(endpoint.Requests().empty()) << c.name;
  }
}

TEST_F(SignerTest, NewIDsAreDistinct) {
  std::set<std::string> ids;
  // The set drops duplicates, so a single repeated identifier would make its size less than 1000.
  // Repeats would matter because signature references find their elements by ID.
  for (int i = 0; i < 1000; ++i) {
    auto [id, err] = newID();
    ASSERT_FALSE(err);
    ASSERT_EQ(id.size(), 37u);
    ASSERT_EQ(id.front(), '_');
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST_F(SignerTest, NewRequestRenewsWithTheSameKey) {
  auto signer = HolderOfKey();
  // A user without a password checks that the record is handed on as it is, with the missing
  // password still missing.
  signer->user = std::make_shared<Userinfo>(Userinfo{"u", std::nullopt});
  TokenRequest req = signer->NewRequest();
  // Shared pointers are compared here, so the request must hold the very same objects and not
  // equal copies.
  EXPECT_EQ(req.Userinfo, signer->user);
  EXPECT_EQ(req.Certificate, signer->Certificate);
  EXPECT_EQ(req.Token, signer->Token);
  EXPECT_EQ(req.KeyID, "_key-1");
  // What the signer does not know stays at its default: no party to act as, and a zero lifetime.
  EXPECT_FALSE(req.ActAs);
  EXPECT_EQ(req.Lifetime, base::Duration{});
}

}  // namespace
}  // namespace peldor::torvane::sts
