// The SAML authenticator against the stand-in management server: the token exchange, the key
// set and its certificate, the JWT checks and claims, the counters, and what reaches the log.
// Tokens are minted by the test with the stand-in's signing key; time is a fake clock that
// starts now, so the stand-in's certificates are valid at first.
#include "auth/saml_authenticator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "auth/logger.h"
#include "base/crypto/base64.h"
#include "base/json/parse.h"
#include "plogger/log_capture.h"
#include "sltservices/logger.h"
#include "sltservices/test_support.h"
#include "testing/background.h"
#include "testing/jwt_mint.h"
#include "testing/mgmt_server.h"

namespace peldor::auth {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using peldor::testing::kCtx;
// The subject named in here does not decide the principal, which comes from the claims of the
// returned JWT: the last test gets "bob" for this same token.
constexpr std::string_view kSAMLToken =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_caller">)"
    R"(<saml2:Subject>alice@saltrim.local</saml2:Subject></saml2:Assertion>)";

// Members are destroyed in reverse order, so the authenticator goes first, while the clock and the
// two domain atomics it reaches through its options still exist. The log captures are declared
// first so that they are in place before the server and the authenticator start.
class SAMLAuthenticatorTest : public ::testing::Test {
 protected:
  SAMLAuthenticatorTest() {
    server_.Rest().SetAccount("svc", "pw");
    // A gauge keeps the counters of the first registration of its name and outlives the
    // authenticator, so a name shared between tests would read an earlier test's counts.
    name_ = sltservices::UniqueTelemetryName("saml");
    SAMLAuthenticatorOptions options;
    options.Clock = &clock_;
    options.queryDomainFunc = [this](const base::Context&) -> base::Result<std::string> {
      ++domainQueries_;
      if (domainFails_) return {"", base::Error::New("domain query refused")};
      return {"saltrim.local", {}};
    };
    authn_ = NewSAMLAuthenticator(name_, {"127.0.0.1", server_.Port(), "svc", "pw"}, options);
  }

  int64_t Now() const { return base::UnixSeconds(clock_.Now()); }
  // Claims valid for an hour from the fake clock's now, with `extra` members after "sub".
  std::string Claims(std::string_view extra = R"("group_names":["g1","g2"])") const {
    return R"({"sub":"alice@saltrim.local",)" + std::string(extra) + R"(,"exp":)" +
           std::to_string(Now() + 3600) + "}";
  }
  // The stand-in answers the next exchanges with `jwt`.
  void Answer(const std::string& jwt) { server_.Oidc().SetAccessToken(jwt); }
  base::Result<SAMLAuthentication> Authenticate(std::string_view token = kSAMLToken) {
    return authn_->Authenticate(kCtx, token);
  }
  std::size_t JwksRequests() { return server_.Oidc().JwksRequests().size(); }
  std::string Gauge(std::string_view suffix) const {
    return sltservices::MetricText(name_ + ".authn.saml-" + std::string(suffix));
  }
  const SAMLAuthenticator::telemetryOfSAMLAuthenticator& Tele() const {
    return authn_->Telemetry();
  }

  plogger::LogCapture log_{Loggers()};
  plogger::LogCapture clientLog_{sltservices::Loggers()};
  testing::MgmtServer server_;
  base::FakeClock clock_{base::SystemClock().Now()};
  std::string name_;
  std::atomic<int> domainQueries_{0};
  std::atomic<bool> domainFails_{false};
  std::shared_ptr<SAMLAuthenticator> authn_;
};

TEST_F(SAMLAuthenticatorTest, RSAAndPSSTokensGiveThePrincipalAndTheKeyIsFetchedOnce) {
  // Both algorithms verify with the same RSA key, so the second round runs on the key stored by
  // the first. That is why two logins leave one domain query and one key request below.
  for (const char* alg : {"RS256", "PS384"}) {
    Answer(server_.Oidc().Mint(alg, Claims(R"("group_names":["b","a","c"])")));
    auto [authn, err] = Authenticate();
    ASSERT_FALSE(err) << alg << ": " << err.Text();
    EXPECT_EQ(authn.principal->UserName(), "alice@saltrim.local");
    EXPECT_THAT(authn.principal->GroupNames(), ElementsAre("b", "a", "c"));
    EXPECT_EQ(authn.expiration, base::FromUnix(Now() + 3600));
  }
  EXPECT_EQ(domainQueries_.load(), 1);
  std::vector<testing::SoapRequest> jwks = server_.Oidc().JwksRequests();
  ASSERT_EQ(jwks.size(), 1u);
  EXPECT_EQ(jwks[0].method, "GET");
  EXPECT_EQ(jwks[0].path, "/openidconnect/jwks/saltrim.local");
  EXPECT_FALSE(jwks[0].header.Has("tuvora-api-session-id"));
  EXPECT_EQ(Tele().successful.load(), 2);
  EXPECT_EQ(Gauge("successful"), "2");
}

TEST_F(SAMLAuthenticatorTest, EmptyGroupsGiveAPrincipalWithoutGroups) {
  Answer(server_.Oidc().Mint("RS256", Claims(R"("group_names":[])")));
  auto [authn, err] = Authenticate();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_THAT(authn.principal->GroupNames(), IsEmpty());
}

TEST_F(SAMLAuthenticatorTest, FractionalExpiryIsCutToWholeSeconds) {
  const int64_t exp = Now() + 600;
  // For an `exp` of 1765000600 the claim reads 1765000600.75 and the expected expiry is
  // 1765000600: the fraction is dropped, not rounded up.
  Answer(server_.Oidc().Mint(
      "RS256", R"({"sub":"a","group_names":[],"exp":)" + std::to_string(exp) + ".75}"));
  auto [authn, err] = Authenticate();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(authn.expiration, base::FromUnix(exp));
}

TEST_F(SAMLAuthenticatorTest, RefusedTokensAndClaims) {
  testing::TestCa otherCa;
  testing::LeafOptions rsa;
  rsa.rsa = true;
  // An RSA key of the right kind that the server never published, so its RS256 token is well
  // formed and fails on the signature alone.
  const std::string otherKey = otherCa.Issue(rsa).key_pem;
  auto mint = [this](std::string alg, std::string claims) {
    return server_.Oidc().Mint(alg, claims);
  };
  // Also closes the object, so rows that append it leave their claims open: `{"sub":"a"` becomes
  // `{"sub":"a","exp":...}`.
  const std::string exp = R"(,"exp":)" + std::to_string(Now() + 3600) + "}";
  // The first five rows fail while the token is parsed: an HMAC keyed with the server's own key
  // text, no signature, a foreign signature, an `exp` one second past and an `nbf` one minute
  // ahead. The others are signed correctly and fail on a claim; an `exp` that is not a number
  // counts as a parsing failure again. The clock stands still, so the one-second margin holds
  // however long the test runs.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {::peldor::testing::MintJWT("HS256", Claims(), server_.Oidc().Current().key_pem),
       "jwt parsing failed"},
      {::peldor::testing::MintJWT("none", Claims(), ""), "jwt parsing failed"},
      {::peldor::testing::MintJWT("RS256", Claims(), otherKey), "jwt parsing failed"},
      {mint("RS256", R"({"sub":"a","group_names":[],"exp":)" + std::to_string(Now() - 1) + "}"),
       "jwt parsing failed"},
      {mint("RS256", R"({"sub":"a","group_names":[],"nbf":)" + std::to_string(Now() + 60) + exp),
       "jwt parsing failed"},
      {mint("RS256", R"({"group_names":[])" + exp), "claim 'sub' not found in token"},
      {mint("RS256", R"({"sub":5,"group_names":[])" + exp), "claim 'sub' not found in token"},
      {mint("RS256", R"({"sub":"a")" + exp), "claim 'group_names' not found in token"},
      {mint("RS256", R"({"sub":"a","group_names":5)" + exp),
       "claim 'group_names' not found in token"},
      {mint("RS256", R"({"sub":"a","group_names":["g",5])" + exp),
       "element of claim 'group_names' is not a string"},
      {mint("RS256", R"({"sub":"a","group_names":[]})"),
       "claim 'exp' not found in token; claims=map[group_names:[] sub:a]"},
      {mint("RS256", R"({"sub":"a","group_names":["x","y"],"n":{"z":null,"b":true},"exp":"x"})"),
       "jwt parsing failed"},
  };
  int64_t refused = 0;
  for (const auto& [jwt, error] : cases) {
    Answer(jwt);
    auto [authn, err] = Authenticate();
    ASSERT_TRUE(err) << error;
    EXPECT_EQ(err.Text(), error);
    EXPECT_EQ(authn.principal, nullptr);
    EXPECT_EQ(Tele().jwtProcessErr.load(), ++refused) << error;
  }
  EXPECT_EQ(Tele().successful.load(), 0);
  EXPECT_EQ(Gauge("jwt-process-err"), std::to_string(refused));
  EXPECT_THAT(log_.Text(), HasSubstr("JWT token processing failed"));
  // The log shows the claims in the token's own order, unlike the sorted map in the error text for
  // a missing `exp`.
  EXPECT_THAT(log_.Text(), HasSubstr(R"("claims": {"sub":"a","group_names":["g",5])"));
}

TEST_F(SAMLAuthenticatorTest, ClaimsPrintLikeAGenericMap) {
  auto [value, err] =
      base::json::Parse(R"({"sub":"a","n":{"z":null,"b":true},"exp":1765000000.5,"l":[1,"x",[]]})");
  ASSERT_FALSE(err);
  // Keys come out sorted at each level, null as <nil>, list items parted by spaces, and the number
  // in exponent form: 1765000000.5 prints as 1.7650000005e+09.
  EXPECT_EQ(goValueText(value), "map[exp:1.7650000005e+09 l:[1 x []] n:map[b:true z:<nil>] sub:a]");
}

TEST_F(SAMLAuthenticatorTest, ExchangeSendsTheSpecInItsOrder) {
  Answer(server_.Oidc().Mint("RS256", Claims()));
  ASSERT_FALSE(Authenticate().err);
  std::vector<testing::TokenExchangeRequest> exchanges = server_.Oidc().Exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].request.method, "POST");
  EXPECT_TRUE(server_.Rest().ValidSession(exchanges[0].request));
  using Spec = std::vector<std::pair<std::string, std::string>>;
  // The spec is a list of pairs, so this compares the order of the members as well as their
  // values. The SAML token travels as standard Base64.
  EXPECT_EQ(
      exchanges[0].spec,
      (Spec{{"audience", "tuvora-tes:dwix"},
            {"grant_type", "urn:ietf:params:oauth:grant-type:token-exchange"},
            {"requested_token_type", "urn:ietf:params:oauth:token-type:id_token"},
            {"subject_token", base::crypto::Base64Encode(base::crypto::StdEncoding, kSAMLToken)},
            {"subject_token_type", "urn:ietf:params:oauth:token-type:saml2"}}));
  EXPECT_THAT(exchanges[0].request.body, StartsWith(R"({"spec":{"audience":)"));
}

TEST_F(SAMLAuthenticatorTest, ExchangeFailuresAreSortedIntoTheirCounters) {
  struct Case {
    int status;
    std::string body;
    std::string error;
    std::atomic<int64_t> SAMLAuthenticator::telemetryOfSAMLAuthenticator::*counter;
  };
  using T = SAMLAuthenticator::telemetryOfSAMLAuthenticator;
  // Of these replies only the 500 is blamed on the token. The other failing statuses and the 200
  // replies without a usable `access_token` count as request errors, six rows in all.
  const Case cases[] = {
      {404, "{}", "token exchange request failed", &T::tesRequestErr},
      {503, "{}", "token exchange request failed", &T::tesRequestErr},
      {500, "{}", "token exchange request rejected: token is likely invalid or expired",
       &T::badToken},
      {200, R"({"value":[1]})", "token exchange response is not in map format", &T::tesRequestErr},
      {200, R"({"other":1})", "token exchange response is not in map format", &T::tesRequestErr},
      {200, R"({"value":{}})", "token exchange response is missing the JWT token string",
       &T::tesRequestErr},
      {200, R"({"value":{"access_token":7}})",
       "token exchange response is missing the JWT token string", &T::tesRequestErr},
  };
  for (const Case& c : cases) {
    const int64_t before = (Tele().*c.counter).load();
    server_.Oidc().SetExchangeReply(
        testing::SoapReply{c.status, {{"Content-Type", "application/json"}}, c.body});
    auto [authn, err] = Authenticate();
    ASSERT_TRUE(err) << c.body;
    EXPECT_EQ(err.Text(), c.error) << c.status << " " << c.body;
    EXPECT_EQ((Tele().*c.counter).load(), before + 1) << c.status << " " << c.body;
  }
  EXPECT_EQ(Tele().jwtProcessErr.load(), 0);
  EXPECT_THAT(log_.Text(), HasSubstr("TES request failed"));

  auto [none, empty] = Authenticate("");
  EXPECT_EQ(empty.Text(), "token is empty");
  EXPECT_EQ(Tele().badToken.load(), 2);
  EXPECT_EQ(Gauge("bad-token"), "2");
  EXPECT_EQ(Gauge("tes-request-err"), "6");
}

TEST_F(SAMLAuthenticatorTest, KeySetWithoutCertificatesAndFailedFetchesAreRetried) {
  // In the last body the second key does carry a certificate entry, yet the answer is still "no
  // certificates": a later key is not used when the first has none.
  for (std::string body : {R"({"keys":[]})", R"({"keys":[{"kty":"RSA"}]})",
                           R"({"keys":[{"x5c":[]},{"x5c":["AAAA"]}]})"}) {
    server_.Oidc().SetJwksReply(
        testing::SoapReply{200, {{"Content-Type", "application/json"}}, body});
    auto [authn, err] = Authenticate("");  // an empty token still needs the key first
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), "oidc response contains no certificates") << body;
  }
  EXPECT_EQ(Tele().pubKeyErr.load(), 3);
  // The key step fails first, so the empty token is neither reached nor counted.
  EXPECT_EQ(Tele().badToken.load(), 0);

  server_.Oidc().SetJwksReply(testing::SoapReply{503, {}, "busy"});
  EXPECT_THAT(Authenticate().err.Text(), HasSubstr("503"));
  domainFails_ = true;
  EXPECT_EQ(Authenticate().err.Text(), "domain query refused");
  EXPECT_EQ(Tele().pubKeyErr.load(), 5);
  EXPECT_EQ(Gauge("pub-key-err"), "5");
  EXPECT_THAT(log_.Text(), HasSubstr("OIDC request to obtain JWKS failed"));
  EXPECT_THAT(log_.Text(), HasSubstr("System domain name query failed"));

  domainFails_ = false;
  server_.Oidc().SetJwksReply(std::nullopt);
  Answer(server_.Oidc().Mint("RS256", Claims()));
  EXPECT_FALSE(Authenticate().err);
  // Three bodies, the 503 and the final success make five. The refused domain query stopped its
  // call before any request, since the domain is part of the key set's path.
  EXPECT_EQ(JwksRequests(), 5u);
}

TEST_F(SAMLAuthenticatorTest, CertificateOutsideItsValidityOrWithoutRSAKeyIsNotStored) {
  testing::LeafOptions expired;
  expired.rsa = true;
  // Offsets in seconds from now: valid from two hours ago until one hour ago.
  expired.validity = std::pair{-7200L, -3600L};
  server_.Oidc().Rotate(expired);
  auto [authn, err] = Authenticate();
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), StartsWith("OIDC certificate is invalid: now("));
  EXPECT_THAT(err.Text(), HasSubstr(" +0000 UTC), NotBefore("));
  EXPECT_THAT(err.Text(), HasSubstr("), NotAfter("));
  EXPECT_THAT(log_.Text(), HasSubstr("Failed to get public key from OIDC certificate"));
  EXPECT_THAT(log_.Text(), HasSubstr("-----BEGIN CERTIFICATE-----"));

  // `rsa` stays off and the validity covers now, so the key type is the only thing left to refuse.
  testing::LeafOptions ec;
  ec.validity = std::pair{-3600L, 3600L};
  server_.Oidc().Rotate(ec);
  EXPECT_EQ(Authenticate().err.Text(), "oidc certificate is missing RSA public key");

  server_.Oidc().SetJwksReply(testing::SoapReply{
      200, {{"Content-Type", "application/json"}}, R"({"keys":[{"x5c":["not base64!"]}]})"});
  EXPECT_EQ(Authenticate().err.Text(), "failed to parse OIDC certificate PEM");
  server_.Oidc().SetJwksReply(testing::SoapReply{
      200, {{"Content-Type", "application/json"}}, R"({"keys":[{"x5c":["AAAA"]}]})"});
  EXPECT_TRUE(Authenticate().err);
  EXPECT_EQ(Tele().pubKeyErr.load(), 4);

  server_.Oidc().SetJwksReply(std::nullopt);
  server_.Oidc().Rotate();
  Answer(server_.Oidc().Mint("RS256", Claims()));
  EXPECT_FALSE(Authenticate().err);
  // Four refused certificates and the good one. Each call had to ask again because no refused
  // certificate left a key behind.
  EXPECT_EQ(JwksRequests(), 5u);
}

TEST_F(SAMLAuthenticatorTest, KeyIsFetchedAgainOnceItsCertificateHasExpired) {
  testing::LeafOptions twoHours;
  twoHours.rsa = true;
  // From one hour back to two hours ahead, so the three-hour step below lands one hour past its
  // end.
  twoHours.validity = std::pair{-3600L, 7200L};
  server_.Oidc().Rotate(twoHours);
  Answer(server_.Oidc().Mint("RS256", Claims()));
  ASSERT_FALSE(Authenticate().err);
  ASSERT_FALSE(Authenticate().err);
  EXPECT_EQ(JwksRequests(), 1u);

  clock_.Advance(3h);
  server_.Oidc().Rotate();  // valid for a year
  // A new token is needed twice over: the old one expired one hour after the start, and it was
  // signed with the replaced key.
  Answer(server_.Oidc().Mint("RS256", Claims()));
  auto [authn, err] = Authenticate();
  EXPECT_EQ(JwksRequests(), 2u);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(domainQueries_.load(), 2);
}

TEST_F(SAMLAuthenticatorTest, RotatedKeyIsFetchedAfterASignatureFailureAtMostOnceAMinute) {
  Answer(server_.Oidc().Mint("RS256", Claims()));
  ASSERT_FALSE(Authenticate().err);
  EXPECT_EQ(JwksRequests(), 1u);

  server_.Oidc().Rotate();
  Answer(server_.Oidc().Mint("RS256", Claims()));
  EXPECT_EQ(Authenticate().err.Text(), "jwt parsing failed");  // within a minute of the fetch
  EXPECT_EQ(JwksRequests(), 1u);

  // One second over the limit, so the next signature failure may fetch again.
  clock_.Advance(61s);
  Answer(server_.Oidc().Mint("RS256", Claims()));
  auto [authn, err] = Authenticate();
  ASSERT_FALSE(err) << err.Text();
  // The check against the old key failed, which triggered the fetch, and the same call then passed
  // with the new key: the caller sees no error.
  EXPECT_EQ(JwksRequests(), 2u);

  // A token of a foreign key right after: no second fetch within the minute.
  testing::TestCa otherCa;
  testing::LeafOptions rsa;
  rsa.rsa = true;
  Answer(::peldor::testing::MintJWT("RS256", Claims(), otherCa.Issue(rsa).key_pem));
  // The refetch above used up this minute, so tokens with bad signatures cannot cause a key
  // request each.
  EXPECT_EQ(Authenticate().err.Text(), "jwt parsing failed");
  EXPECT_EQ(JwksRequests(), 2u);
}

TEST_F(SAMLAuthenticatorTest, NeitherTheSAMLTokenNorTheJWTIsLogged) {
  const std::string jwt = server_.Oidc().Mint("RS256", Claims());
  Answer(jwt);
  ASSERT_FALSE(Authenticate().err);
  // The changed tail spoils the signature, so this JWT goes down the failure path, where errors
  // are logged.
  Answer(jwt.substr(0, jwt.size() - 4) + "AAAA");
  EXPECT_TRUE(Authenticate().err);
  // The reply echoes the SAML token, so quoting the server's body in a log line would show up
  // below.
  server_.Oidc().SetExchangeReply(testing::SoapReply{404, {}, std::string(kSAMLToken)});
  EXPECT_TRUE(Authenticate().err);

  const std::string encoded = base::crypto::Base64Encode(base::crypto::StdEncoding, kSAMLToken);
  for (const std::string& text : {log_.Text(), clientLog_.Text()}) {
    // Short pieces are searched for instead of whole tokens, so a shortened copy is caught too.
    // The signature piece is its first 20 characters, which the altered JWT shares.
    EXPECT_THAT(text, Not(HasSubstr(jwt.substr(0, jwt.find('.')))));
    EXPECT_THAT(text, Not(HasSubstr(jwt.substr(jwt.rfind('.') + 1, 20))));
    EXPECT_THAT(text, Not(HasSubstr("saml2:Assertion")));
    EXPECT_THAT(text, Not(HasSubstr(encoded.substr(0, 20))));
  }
}

TEST(SAMLAuthenticatorLoginTest, RecordWithoutUserNameLogsInWithTheSigner) {
  testing::MgmtServer server;
  testing::TestCa ca;
  testing::IssuedCert leaf = sltservices::SolutionUser(ca);
  server.Rest().SetSolutionUser(leaf.cert_pem);
  SAMLAuthenticatorOptions options;  // on the system clock: the stand-in signs with the real time
  options.queryDomainFunc = [](const base::Context&) -> base::Result<std::string> {
    return {"saltrim.local", {}};
  };
  options.signerFunc = sltservices::SignerFunc(leaf);
  // The empty user name is what selects the holder-of-key login through `signerFunc`.
  auto authn = NewSAMLAuthenticator(sltservices::UniqueTelemetryName("saml"),
                                    {"127.0.0.1", server.Port(), "", ""}, options);
  server.Oidc().SetUser("bob", {"admins"});
  auto [result, err] = authn->Authenticate(kCtx, kSAMLToken);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(result.principal->UserName(), "bob");
  EXPECT_THAT(result.principal->GroupNames(), ElementsAre("admins"));
  EXPECT_EQ(server.Rest().Tokens().size(), 1u);
}

}  // namespace
}  // namespace peldor::auth
