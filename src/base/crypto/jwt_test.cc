// Token checks against tokens minted with OpenSSL by the test: the six RSA algorithms pass, every
// other algorithm, a wrong key, damaged tokens and failing time claims are refused with their
// reason.
#include "base/crypto/jwt.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/crypto/x509.h"
#include "testing/jwt_mint.h"
#include "testing/tls_ca.h"

namespace peldor::base::crypto {
namespace {

using testing::CompactJWT;
using testing::MintJWT;

// A fixed instant for every check, so results do not depend on the clock of the machine.
constexpr int64_t kNow = 1765000000;

// Expects at least two dots: "h.c.s" gives "h", "c" and "s". Further dots would stay in the last
// part.
std::array<std::string, 3> Segments(const std::string& token) {
  const std::size_t a = token.find('.');
  const std::size_t b = token.find('.', a + 1);
  return {token.substr(0, a), token.substr(a + 1, b - a - 1), token.substr(b + 1)};
}

// Holds one CA and three certificates: two with RSA keys, of which `signer_` supplies the key that
// tokens are checked with and `other_` a key that must not verify, and `ec_`, issued without the
// RSA option, for the key-kind test.
class JWTTest : public ::testing::Test {
 protected:
  JWTTest() {
    ::peldor::testing::LeafOptions options;
    options.rsa = true;
    signer_ = ca_.Issue(options);
    other_ = ca_.Issue(options);
    ec_ = ca_.Issue();
    key_ = PublicKeyFromCertificate(signer_.der).value;
  }
  // A null `key` stands for the signer's public key. The size limit is lowered to 4096 bytes so
  // that a modest token can exceed it.
  Result<json::Value> Verify(const std::string& token, EVP_PKEY* key = nullptr) {
    JWTCheck check;
    check.now = FromUnix(kNow);
    check.max_size = 4096;
    return VerifyJWT(token, key != nullptr ? key : key_.get(), check);
  }
  // `extra` is pasted after "exp", so it has to begin with a comma: `,"nbf":5` gives
  // {"sub":"alice","exp":1765000060,"nbf":5}. The expiry lies 60 seconds ahead, which leaves other
  // faults as the only reason for a refusal.
  static std::string Claims(std::string extra = "") {
    return R"({"sub":"alice","exp":)" + std::to_string(kNow + 60) + extra + "}";
  }

  ::peldor::testing::TestCa ca_;
  ::peldor::testing::IssuedCert signer_, other_, ec_;
  std::shared_ptr<EVP_PKEY> key_;
};

TEST_F(JWTTest, EveryRSAAlgorithmVerifies) {
  for (const char* alg : {"RS256", "RS384", "RS512", "PS256", "PS384", "PS512"}) {
    auto [claims, err] = Verify(MintJWT(alg, Claims(R"(,"n":[1,{"a":true}])"), signer_.key_pem));
    ASSERT_FALSE(err) << alg << ": " << err.Text();
    ASSERT_TRUE(claims.IsObject());
    // Three members are "sub", "exp" and the nested "n"; finding "sub" first shows that the order
    // of the token is kept.
    ASSERT_EQ(claims.members().size(), 3u);
    EXPECT_EQ(claims.members()[0].first, "sub");
    EXPECT_EQ(claims.Find("sub")->text(), "alice");
  }
}

struct RefusalCase {
  const char* name;
  std::string token;
  JWTFailure failure;
};

TEST_F(JWTTest, RefusalsCarryTheirReason) {
  const std::string key = signer_.key_pem;
  const std::string rs256 = MintJWT("RS256", Claims(), key);
  const auto [header, payload, signature] = Segments(rs256);
  // Header and signature come from one token and the claims from another signed with the same key,
  // so each part is well formed and only the signature check can object.
  const std::string tampered = header + "." +
                               Segments(MintJWT("RS256", Claims(R"(,"admin":true)"), key))[1] +
                               "." + signature;
  const auto ps256 = Segments(MintJWT("PS256", Claims(), key));
  // The borrowed signature was made with PKCS #1 v1.5 padding over an RS256 header, so it fits
  // neither the padding nor the text that the PS256 header calls for.
  const std::string psHeaderOnRSSignature = ps256[0] + "." + ps256[1] + "." + signature;
  // 100 levels pass the default `max_depth` of 64, which Verify leaves unchanged.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // Apart from the size case, these tokens must stay within 4096 bytes, since size is tested first
  // and would hide the reason expected here.
  const RefusalCase cases[] = {
      {"HS256", MintJWT("HS256", Claims(), key), JWTFailure::kAlgorithm},
      {"none", MintJWT("none", Claims(), ""), JWTFailure::kAlgorithm},
      {"no alg", CompactJWT(R"({"typ":"JWT"})", Claims(), "x"), JWTFailure::kAlgorithm},
      {"ES256", CompactJWT(R"({"alg":"ES256"})", Claims(), "x"), JWTFailure::kAlgorithm},
      {"wrong key", MintJWT("RS256", Claims(), other_.key_pem), JWTFailure::kSignature},
      {"tampered claims", tampered, JWTFailure::kSignature},
      {"PS header, PKCS1 signature", psHeaderOnRSSignature, JWTFailure::kSignature},
      {"exp past", MintJWT("RS256", R"({"exp":)" + std::to_string(kNow - 1) + "}", key),
       JWTFailure::kExpired},
      {"exp now", MintJWT("RS256", R"({"exp":)" + std::to_string(kNow) + "}", key),
       JWTFailure::kExpired},
      {"nbf future", MintJWT("RS256", Claims(R"(,"nbf":)" + std::to_string(kNow + 1)), key),
       JWTFailure::kNotYetValid},
      {"iat future", MintJWT("RS256", Claims(R"(,"iat":)" + std::to_string(kNow + 1)), key),
       JWTFailure::kIssuedInFuture},
      {"exp text", MintJWT("RS256", R"({"exp":"soon"})", key), JWTFailure::kMalformed},
      {"two segments", rs256.substr(0, rs256.rfind('.')), JWTFailure::kMalformed},
      {"four segments", rs256 + ".x", JWTFailure::kMalformed},
      {"claims not an object", MintJWT("RS256", "[1]", key), JWTFailure::kMalformed},
      {"header not JSON", CompactJWT("{", Claims(), "x"), JWTFailure::kMalformed},
      {"claims too deep", MintJWT("RS256", R"({"a":)" + deep + "}", key), JWTFailure::kMalformed},
      {"padded segment", rs256 + "=", JWTFailure::kMalformed},
      {"too large", MintJWT("RS256", Claims(R"(,"pad":")" + std::string(4096, 'a') + "\""), key),
       JWTFailure::kTooLarge},
  };
  // Were the two claim segments equal, `tampered` would be a valid token and its case would test
  // nothing.
  EXPECT_NE(Segments(tampered)[1], payload);
  for (const RefusalCase& c : cases) {
    auto [refused, err] = Verify(c.token);
    ASSERT_TRUE(err) << c.name;
    EXPECT_TRUE(IsJWTFailure(err, c.failure)) << c.name << ": " << err.Text();
    // The refused token must not turn up in the error text, which may end up in logs.
    EXPECT_EQ(err.Text().find(c.token), std::string::npos) << c.name;
  }
}

TEST_F(JWTTest, KeyThatIsNotRSAIsRefused) {
  // The token itself is good and signed by `signer_`, so the kind of key is the only ground for
  // refusal.
  auto ecKey = PublicKeyFromCertificate(ec_.der).value;
  auto [refused, err] = Verify(MintJWT("RS256", Claims(), signer_.key_pem), ecKey.get());
  EXPECT_TRUE(IsJWTFailure(err, JWTFailure::kAlgorithm)) << err.Text();
}

TEST_F(JWTTest, TimeClaimsAtTheirBoundsAndWithFractions) {
  const std::string key = signer_.key_pem;
  // Half a second after now is enough for "exp", which shows that fractions are not cut off; "nbf"
  // and "iat" hold at exactly now, and a token without time claims passes.
  for (const std::string& claims :
       {R"({"exp":)" + std::to_string(kNow) + ".5}", R"({"nbf":)" + std::to_string(kNow) + "}",
        R"({"iat":)" + std::to_string(kNow) + "}", std::string(R"({"sub":"no times"})")}) {
    auto [value, err] = Verify(MintJWT("RS256", claims, key));
    EXPECT_FALSE(err) << claims << ": " << err.Text();
  }
}

}  // namespace
}  // namespace peldor::base::crypto
