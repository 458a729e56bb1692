// The "SIGN" pieces on their own: header fields by token length, the body hash, the nonce, the
// signed lines and the signature.
#include "sltservices/sign_scheme.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/crypto/base64.h"
#include "base/crypto/gzip.h"
#include "base/crypto/rsa.h"
#include "base/crypto/x509.h"
#include "sltservices/kivra_session.h"
#include "sltservices/test_support.h"
#include "util/rsa_scrub.h"

namespace peldor::sltservices {
namespace {

namespace crypto = base::crypto;

// Written out as a constant so that the expected value does not come from the code under test. 32
// bytes take 43 base64 characters without padding.
constexpr std::string_view kEmptyHash = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";

// A token of `n` characters whose position can be read back from each character.
std::string NumberedToken(std::size_t n) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out(n, 'A');
  // Since 7 and 64 share no factor, each block of 64 uses every character once, and i / 64 shifts
  // each block by one. Index 0 gives 'A', 1 gives 'H' and 64 gives 'B'. The pattern repeats only
  // after 4096 characters, so a lost or swapped piece shows.
  for (std::size_t i = 0; i < n; ++i) out[i] = kAlphabet[(i * 7 + i / 64) % 64];
  return out;
}

// The chunk lengths and `rest` add up to `length`. A `rest` of 0 means that the last field has no
// token parameter.
struct SplitCase {
  std::size_t length;
  std::vector<std::size_t> chunk_lengths;  // token characters in each field before the last
  std::size_t rest;                        // token characters in the last field
};

class SignHeaderTest : public ::testing::TestWithParam<SplitCase> {};

// Takes the fields apart and joins the token again. The fields before the last must hold their
// piece and nothing else; the last is split into a fixed tail and a head that depends on the case.
TEST_P(SignHeaderTest, TokenIsSplitAcrossFields) {
  const SplitCase& c = GetParam();
  const std::string token = NumberedToken(c.length);
  std::vector<std::string> fields = signHeaderValues(token, "1700000000000:42", kEmptyHash, "c2ln");
  ASSERT_EQ(fields.size(), c.chunk_lengths.size() + 1);

  std::string rebuilt;
  for (std::size_t i = 0; i < c.chunk_lengths.size(); ++i) {
    const std::string prefix = std::string(i == 0 ? "SIGN " : "") + "token=\"";
    ASSERT_TRUE(fields[i].starts_with(prefix)) << i;
    // The extra 1 is the closing quote, so the size check fails if anything else, such as a
    // trailing comma, is in the field.
    EXPECT_EQ(fields[i].size(), prefix.size() + c.chunk_lengths[i] + 1) << i;
    EXPECT_TRUE(fields[i].ends_with("\"")) << i;
    rebuilt += fields[i].substr(prefix.size(), c.chunk_lengths[i]);
  }
  const std::string tail = ", nonce=\"1700000000000:42\", bodyhash=\"" + std::string(kEmptyHash) +
                           "\", signature_alg=\"RSA-SHA256\", signature=\"c2ln\"";
  std::string last = fields.back();
  ASSERT_TRUE(last.ends_with(tail)) << last.substr(0, 40);
  // With the tail cut off, only the optional "SIGN " prefix and the rest of the token remain.
  last.resize(last.size() - tail.size());
  // The scheme name appears once, in the first field, which is also the last when the token was
  // not split.
  std::string expected_head = c.chunk_lengths.empty() ? "SIGN " : "";
  if (c.rest > 0) {
    expected_head += "token=\"" + token.substr(c.length - c.rest) + "\"";
    rebuilt += token.substr(c.length - c.rest);
  }
  EXPECT_EQ(last, expected_head);
  EXPECT_EQ(rebuilt, token);
}

// The lengths sit on both sides of the limits: 3935 + 128 = 4063 stays in one field, while 3936 +
// 128 = 4064 makes a piece and leaves the last field without a token. 8128 is exactly two pieces,
// and 9000 leaves 9000 - 8128 = 872.
INSTANTIATE_TEST_SUITE_P(Lengths, SignHeaderTest,
                         ::testing::Values(SplitCase{3900, {}, 3900}, SplitCase{3935, {}, 3935},
                                           SplitCase{3936, {3936}, 0}, SplitCase{4000, {4000}, 0},
                                           SplitCase{4064, {4064}, 0}, SplitCase{5000, {4064}, 936},
                                           SplitCase{8128, {4064, 4064}, 0},
                                           SplitCase{9000, {4064, 4064}, 872}));

TEST(SignSchemeTest, BodyHashOfNothing) {
  EXPECT_EQ(crypto::Base64Encode(crypto::RawStdEncoding, emptyBodyHash()), kEmptyHash);
}

TEST(SignSchemeTest, NonceIsMillisecondsAndRandomNumber) {
  auto [a, err] = generateDWIXNonce();
  ASSERT_FALSE(err);
  auto [b, err2] = generateDWIXNonce();
  ASSERT_FALSE(err2);
  std::smatch m;
  // Current Unix milliseconds have 13 digits, and the random number has at most 19, as many as
  // 2^63 - 1.
  ASSERT_TRUE(std::regex_match(a, m, std::regex("([0-9]{13}):([0-9]{1,19})"))) << a;
  EXPECT_LT(std::stoull(m[2].str()), 9223372036854775807ull);
  // Both nonces may fall into the same millisecond, so it is the random part that keeps them
  // apart.
  EXPECT_NE(a, b);
}

TEST(SignSchemeTest, TokenIsGzippedAndUnpaddedBase64) {
  // Whether base64 would pad depends on the zipped size modulo 3, so tokens of several lengths are
  // tried.
  for (std::string token : {std::string(kTestToken), std::string("x"), NumberedToken(10000)}) {
    auto [encoded, err] = getCompressedBase64Token(token);
    ASSERT_FALSE(err);
    EXPECT_EQ(encoded.find('='), std::string::npos);
    auto [zipped, decode_err] = crypto::Base64Decode(crypto::RawStdEncoding, encoded);
    ASSERT_FALSE(decode_err) << decode_err.Text();
    auto [plain, gunzip_err] = crypto::Gunzip(zipped, 1 << 20);
    ASSERT_FALSE(gunzip_err);
    EXPECT_EQ(plain, token);
  }
}

// `url` is the input; the other members are the path, host and port lines expected from it.
struct PartsCase {
  const char* url;
  const char* uri;
  const char* host;
  const char* port;
};

class RequestPartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(RequestPartsTest, SixLines) {
  base::http::ClientRequest request;
  request.method = "POST";
  request.url = GetParam().url;
  std::string expected = std::string("5:6\nPOST\n") + GetParam().uri + "\n" + GetParam().host +
                         "\n" + GetParam().port + "\n";
  // The digest is compared as raw bytes, so its length is given and no terminator is relied on.
  expected.append(reinterpret_cast<const char*>(emptyBodyHash().data()), 32);
  expected += "\n";
  EXPECT_EQ(formatRequestParts("5:6", request, emptyBodyHash()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RequestPartsTest,
    ::testing::Values(PartsCase{"https://LOCALHOST:8443/rest/x?a=b", "/rest/x?a=b", "localhost",
                                "8443"},
                      PartsCase{"https://[::1]/x", "/x", "::1", ""},
                      PartsCase{"https://[FE80::1]:443/rest/com/tuvora/kivra/session",
                                "/rest/com/tuvora/kivra/session", "fe80::1", "443"},
                      PartsCase{"https://h.example:1/a%20b?~action=delete", "/a%20b?~action=delete",
                                "h.example", "1"}));

TEST(SignSchemeTest, SignatureVerifiesUntilTheKeyIsWiped) {
  testing::TestCa ca;
  testing::IssuedCert leaf = SolutionUser(ca);
  auto [pair, err] = crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
  ASSERT_FALSE(err);
  auto [pub, pub_err] = crypto::PublicKeyFromCertificate(pair.Certificate[0]);
  ASSERT_FALSE(pub_err);
  base::http::ClientRequest request;
  request.method = "POST";
  request.url = "https://127.0.0.1:443/rest/com/tuvora/kivra/session";
  // Built with the same nonce, request and digest as the signature below; a difference in one of
  // them would make verification fail.
  const std::string text = formatRequestParts("1:2", request, emptyBodyHash());

  auto [signature, sign_err] =
      getSignature(pair.RSAPrivateKey.get(), "1:2", request, emptyBodyHash());
  ASSERT_FALSE(sign_err) << sign_err.Text();
  EXPECT_EQ(signature.find('='), std::string::npos);
  auto [raw, raw_err] = crypto::Base64Decode(crypto::RawStdEncoding, signature);
  ASSERT_FALSE(raw_err);
  // Verification returns an error, so EXPECT_FALSE means that the signature is valid.
  EXPECT_FALSE(crypto::VerifyPKCS1v15SHA256(pub.get(), text, raw));

  util::ScrubRSAPrivateKey(pair.RSAPrivateKey.get());
  auto [again, again_err] = getSignature(pair.RSAPrivateKey.get(), "1:2", request, emptyBodyHash());
  // The wiped key may refuse to sign or sign wrongly. If a signature comes out, it must not verify
  // against the public key, which was taken from the certificate and is unaffected by the wipe.
  if (!again_err) {
    auto [raw_again, decode_err] = crypto::Base64Decode(crypto::RawStdEncoding, again);
    ASSERT_FALSE(decode_err);
    EXPECT_TRUE(crypto::VerifyPKCS1v15SHA256(pub.get(), text, raw_again));
  }
}

}  // namespace
}  // namespace peldor::sltservices
