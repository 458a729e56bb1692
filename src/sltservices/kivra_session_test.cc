// Kivra logins and logout against the stand-in management server, which checks the basic
// credentials and verifies the "SIGN" login's signature with the solution user's certificate.
#include "sltservices/kivra_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "base/crypto/base64.h"
#include "base/crypto/random.h"
#include "base/crypto/rsa.h"
#include "base/crypto/x509.h"
#include "plogger/log_capture.h"
#include "sltservices/errors.h"
#include "sltservices/logger.h"
#include "sltservices/sign_scheme.h"
#include "sltservices/soap_client.h"
#include "sltservices/test_support.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"

namespace peldor::sltservices {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::SoapRequest;

using peldor::testing::kCtx;

// Random text that gzip cannot shrink much, so the encoded token spans several header fields.
std::string IncompressibleToken(std::size_t bytes) {
  // An error converts to true, so EXPECT_FALSE around a call that returns one means the call
  // succeeded. The same reading holds for the other error checks in these tests.
  std::string raw(bytes, '\0');
  EXPECT_FALSE(base::crypto::RandomBytes(
      std::span(reinterpret_cast<std::uint8_t*>(raw.data()), raw.size())));
  return "<saml2:Assertion>" + base::crypto::Base64Encode(base::crypto::StdEncoding, raw) +
         "</saml2:Assertion>";
}

// Gives each test its own server, which knows one account and one certificate, and a client for
// that server's port. Members are initialised in declaration order, and that order matters:
// `leaf_` is issued by `ca_`, and `client_` needs the port of `server_`.
class KivraSessionTest : public ::testing::Test {
 protected:
  KivraSessionTest() {
    server_.Rest().SetAccount("alice", "pw");
    server_.Rest().SetSolutionUser(leaf_.cert_pem);
  }
  // Deletes show up here as well as logins, because both are sent to the same path.
  std::vector<SoapRequest> Logins() {
    return server_.Rest().Requests("/rest/com/tuvora/kivra/session");
  }

  testing::MgmtServer server_;
  testing::TestCa ca_;
  testing::IssuedCert leaf_ = SolutionUser(ca_);
  std::shared_ptr<torvane::dal25::soap::Client> client_ =
      CreateSoapClient("127.0.0.1", server_.Port());
};

TEST_F(KivraSessionTest, BasicLoginOpensSession) {
  // The capture starts before the first login, so the checks at the end cover the accepted and the
  // refused attempt.
  plogger::LogCapture log(Loggers());
  auto [id, err] = CreateKivraSessionBasic(kCtx, *client_, "alice", "pw");
  ASSERT_FALSE(err) << err.Text();
  // Comparing the whole set proves two things: the id returned is the one the server stored, and
  // no second session was opened.
  EXPECT_EQ(server_.Rest().Sessions(), std::set<std::string>{id});
  ASSERT_EQ(Logins().size(), 1u);
  const SoapRequest login = Logins()[0];
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.query, "");
  EXPECT_EQ(login.body, "");
  EXPECT_EQ(login.header.Get("Authorization"), "Basic YWxpY2U6cHc=");

  auto [refused_id, refused] = CreateKivraSessionBasic(kCtx, *client_, "alice", "secret-pw");
  EXPECT_EQ(refused.Text(), "Authentication failed; alice");
  EXPECT_NE(refused.As<ErrUnauthenticated>(), nullptr);
  EXPECT_EQ(refused_id, "");
  EXPECT_THAT(log.Text(), Not(HasSubstr("secret-pw")));
  EXPECT_THAT(log.Text(), Not(HasSubstr(id)));
}

TEST_F(KivraSessionTest, OtherFailuresAreReturnedUnchanged) {
  // The injected answer takes the place of the normal one, so correct credentials still meet a
  // 500.
  server_.Rest().Inject("/rest/com/tuvora/kivra/session", {500, {}, "{}"});
  auto [id, err] = CreateKivraSessionBasic(kCtx, *client_, "alice", "pw");
  EXPECT_TRUE(IsHTTPStatus(err, 500)) << err.Text();
  EXPECT_EQ(err.As<ErrUnauthenticated>(), nullptr);

  // Here the status is fine but the body is a list where the record needs an object. The error
  // comes from decoding and so carries no HTTP payload.
  server_.Rest().Inject("/rest/com/tuvora/kivra/session", {200, {}, "[]"});
  auto [id2, decode_err] = CreateKivraSessionBasic(kCtx, *client_, "alice", "pw");
  EXPECT_TRUE(decode_err);
  EXPECT_EQ(decode_err.As<ErrHTTPFailure>(), nullptr);
}

// `fields` counts all "Authorization" values of the login, including the last one with the nonce
// and the signature.
struct TokenCase {
  const char* name;
  std::size_t raw_bytes;  // 0: the short test token
  std::size_t fields;
};

class SignLoginTest : public KivraSessionTest, public ::testing::WithParamInterface<TokenCase> {};

// The stand-in puts the token together from the fields, gunzips it and verifies the signature
// over the request's lines with the certificate's public key.
TEST_P(SignLoginTest, StandInVerifiesSignedLogin) {
  const std::string token = GetParam().raw_bytes == 0 ? std::string(kTestToken)
                                                      : IncompressibleToken(GetParam().raw_bytes);
  std::shared_ptr<torvane::sts::Signer> signer = NewTestSigner(leaf_, token);
  plogger::LogCapture log(Loggers());
  auto [id, err] = CreateKivraSessionSAML(
      kCtx, *client_,
      [&](const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
        // The test keeps its own reference to the signer it hands out, so it can look at the key
        // after the login.
        return {signer, {}};
      });
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(server_.Rest().Sessions(), std::set<std::string>{id});
  // The server saw the token only in compressed pieces, so an exact match shows that they were
  // complete and in order.
  EXPECT_EQ(server_.Rest().Tokens(), std::vector<std::string>{token});
  ASSERT_EQ(Logins().size(), 1u);
  std::vector<std::string> fields = Logins()[0].header.Values("Authorization");
  EXPECT_EQ(fields.size(), GetParam().fields);

  // The key was wiped once it had signed: it signs no more, or not validly.
  auto [again, again_err] = getSignature(signer->Certificate->RSAPrivateKey.get(), "1:2",
                                         base::http::ClientRequest{}, emptyBodyHash());
  // Wiping may make signing fail outright or produce a useless result, and both are accepted. In
  // the second case VerifyPKCS1v15SHA256 has to return an error, hence EXPECT_TRUE on its result.
  if (!again_err) {
    auto [pub, pub_err] =
        base::crypto::PublicKeyFromCertificate(signer->Certificate->Certificate[0]);
    ASSERT_FALSE(pub_err);
    auto [raw, raw_err] = base::crypto::Base64Decode(base::crypto::RawStdEncoding, again);
    ASSERT_FALSE(raw_err);
    EXPECT_TRUE(base::crypto::VerifyPKCS1v15SHA256(
        pub.get(), formatRequestParts("1:2", {}, emptyBodyHash()), raw));
  }

  // The nonce entry proves that the capture saw this login's log, so the absence checks after it
  // mean something.
  EXPECT_THAT(log.Text(), HasSubstr("\"nonce\""));
  EXPECT_THAT(log.Text(), Not(HasSubstr(id)));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Assertion")));
  // The encoding is repeated for the same token, and its first 64 characters are enough to
  // recognise it in the log.
  auto [encoded, encode_err] = getCompressedBase64Token(token);
  ASSERT_FALSE(encode_err);
  EXPECT_THAT(log.Text(), Not(HasSubstr(encoded.substr(0, 64))));
}

// 6500 random bytes become 8668 base64 characters. Gzip brings those back to a little over 6500
// bytes, and encoding them again gives around 8700 characters. With 128 added and divided by 4064
// that is 2 full pieces, plus the final field: 3. The short token fits into the final field alone.
INSTANTIATE_TEST_SUITE_P(Tokens, SignLoginTest,
                         ::testing::Values(TokenCase{"OneField", 0, 1},
                                           TokenCase{"ThreeFields", 6500, 3}),
                         [](const ::testing::TestParamInfo<TokenCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(KivraSessionTest, SignLoginWithUnknownKeyIsRefused) {
  // Both certificates come from the same CA, but only `leaf_` was registered with the server, so
  // the stranger's signature does not match.
  testing::IssuedCert stranger = SolutionUser(ca_);
  auto [id, err] = CreateKivraSessionSAML(kCtx, *client_, SignerFunc(stranger));
  EXPECT_EQ(err.Text(), "Authentication failed; SAML");
  ASSERT_NE(err.As<ErrUnauthenticated>(), nullptr);
  EXPECT_EQ(err.As<ErrUnauthenticated>()->identity, "SAML");
  EXPECT_TRUE(server_.Rest().Sessions().empty());
}

// Three separate failures, namely a key that is not RSA, a signer without a certificate and a
// failing signer source, share the one check at the end that no request arrived.
TEST_F(KivraSessionTest, SignLoginSendsNothingWithoutAnRsaKey) {
  testing::IssuedCert ec = SolutionUser(ca_, /*rsa=*/false);
  auto [id, err] = CreateKivraSessionSAML(kCtx, *client_, SignerFunc(ec));
  EXPECT_TRUE(err);

  auto bearer = NewTestSigner(leaf_);
  bearer->Certificate = nullptr;
  auto [id2, bearer_err] = CreateKivraSessionSAML(
      kCtx, *client_,
      [&](const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
        return {bearer, {}};
      });
  EXPECT_TRUE(bearer_err);

  const base::Error source = base::Error::New("no token today");
  auto [id3, source_err] = CreateKivraSessionSAML(
      kCtx, *client_,
      [&](const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
        // The signer is null too, but the login tests the error first, so the caller gets `source`
        // itself and not the message about a missing signer.
        return {nullptr, source};
      });
  EXPECT_EQ(source_err, source);
  EXPECT_TRUE(Logins().empty());
}

TEST_F(KivraSessionTest, DeleteEndsSessionAndForgottenOneIsNoError) {
  auto [id, err] = CreateKivraSessionBasic(kCtx, *client_, "alice", "pw");
  ASSERT_FALSE(err);
  ASSERT_FALSE(DeleteKivraSession(kCtx, *client_, id));
  EXPECT_TRUE(server_.Rest().Sessions().empty());
  // The delete is the latest request on the shared path. It identifies itself by the session
  // header alone and sends no credentials.
  const SoapRequest del = Logins().back();
  EXPECT_EQ(del.query, "~action=delete");
  EXPECT_EQ(del.header.Get("tuvora-api-session-id"), id);
  EXPECT_EQ(del.header.Get("Authorization"), "");

  EXPECT_FALSE(DeleteKivraSession(kCtx, *client_, id)) << "a 401 means it is gone already";
  // Only a 401 is forgiven: the same delete answered with a 500 must report it.
  server_.Rest().Inject("/rest/com/tuvora/kivra/session", {500, {}, ""});
  EXPECT_TRUE(IsHTTPStatus(DeleteKivraSession(kCtx, *client_, id), 500));
}

// The first call needs a session and logs in. DropSessions makes the server forget it, so the
// second call has to log in again, and the server's token list and the client's counter both reach
// 2. This works only if SignerFunc supplies a usable key each time, since the first login wipes
// the one it used.
TEST_F(KivraSessionTest, SamlClientOpensItsSessionWithSignedLogin) {
  const std::string name = UniqueTelemetryName("slt");
  auto client = NewSAMLAuthClient(name, "127.0.0.1", server_.Port(), SignerFunc(leaf_));
  ASSERT_FALSE(client->Do(kCtx, "GET", "/rest/y", "", {}, {}));
  server_.Rest().DropSessions();
  ASSERT_FALSE(client->Do(kCtx, "GET", "/rest/y", "", {}, {}));
  EXPECT_EQ(server_.Rest().Tokens().size(), 2u) << "every login signs with a fresh signer";
  EXPECT_EQ(MetricText(name + ".sltservices.renew-session-successful"), "2");
}

}  // namespace
}  // namespace peldor::sltservices
