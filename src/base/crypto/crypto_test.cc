/*
 * Checks the digests, base64, constant-time comparison and random helpers through their public
 * functions. Digests and HMACs are compared with fixed answers as lowercase hex, base64 with a
 * table run in both directions plus a table of inputs that must fail, and random output by its
 * shape and by not repeating. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/crypto/base64.h"
#include "base/crypto/constant_time.h"
#include "base/crypto/digest.h"
#include "base/crypto/random.h"

namespace peldor::base::crypto {
namespace {

// Writes two digits per byte, high nibble first, so 0x0b gives "0b" and leading zeros are kept.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

TEST(DigestTest, KnownAnswers) {
  EXPECT_EQ(Hex(SHA1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(SHA256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(SHA256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// RFC 4231 test cases 1, 2 and 6 (a key longer than the block).
TEST(DigestTest, HmacSHA256KnownAnswers) {
  EXPECT_EQ(Hex(HmacSHA256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(Hex(HmacSHA256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The key's 131 bytes exceed SHA-256's 64-byte block, so HMAC first hashes the key down to 32
  // bytes.
  EXPECT_EQ(Hex(HmacSHA256(std::string(131, '\xaa'),
                           "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

struct Base64Case {
  Base64Encoding enc;
  std::string plain;
  std::string encoded;
};

TEST(Base64Test, EncodesAndDecodesEveryVariant) {
  // The 24 bits split into the six-bit values 62, 63, 62, 63, the two places where the alphabets
  // differ: "+/+/" in the standard one, "-_-_" in the URL-safe one.
  const std::string high("\xfb\xff\xbf", 3);
  const Base64Case cases[] = {
      {StdEncoding, "", ""},
      {StdEncoding, "f", "Zg=="},
      {StdEncoding, "fo", "Zm8="},
      {StdEncoding, "foo", "Zm9v"},
      {StdEncoding, "foobar", "Zm9vYmFy"},
      {StdEncoding, high, "+/+/"},
      {URLEncoding, high, "-_-_"},
      {URLEncoding, "fo", "Zm8="},
      {RawStdEncoding, "f", "Zg"},
      {RawStdEncoding, "fo", "Zm8"},
      {RawURLEncoding, high + "f", "-_-_Zg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.enc, c.plain), c.encoded) << c.encoded;
    auto [plain, err] = Base64Decode(c.enc, c.encoded);
    EXPECT_FALSE(err) << c.encoded << ": " << err.Text();
    EXPECT_EQ(plain, c.plain) << c.encoded;
  }
}

// Decoding must accept just one spelling of each value. "Zh==" holds the bits of "f" followed by a
// leftover 0001, where the encoder writes "Zg==" with 0000.
TEST(Base64Test, RefusesWhatTheEncodingDoesNotWrite) {
  const std::pair<Base64Encoding, std::string> cases[] = {
      {StdEncoding, "Zg"},       // padding missing
      {StdEncoding, "Zg="},      // padding short
      {StdEncoding, "Z==="},     // too much padding
      {StdEncoding, "Zm=v"},     // padding inside
      {StdEncoding, "-_-_"},     // URL-safe alphabet
      {StdEncoding, "Zm9v\n"},   // whitespace
      {StdEncoding, "Zh=="},     // unused bits set
      {URLEncoding, "+/+/"},     // standard alphabet
      {RawStdEncoding, "Zg=="},  // padding where none belongs
      {RawURLEncoding, "Z"},     // one character cannot end a group
  };
  for (const auto& [enc, text] : cases) {
    auto [plain, err] = Base64Decode(enc, text);
    ASSERT_TRUE(err) << text;
    EXPECT_TRUE(err.Text().starts_with("illegal base64 data at input byte ")) << err.Text();
  }
}

TEST(ConstantTimeTest, EqualOnlyForTheSameBytes) {
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_TRUE(ConstantTimeEqual("s3cret", "s3cret"));
  EXPECT_FALSE(ConstantTimeEqual("s3cret", "s3creT"));
  EXPECT_FALSE(ConstantTimeEqual("s3cret", "s3cre"));
  EXPECT_FALSE(ConstantTimeEqual("", "x"));
  // The explicit length 3 keeps the bytes after the NUL in the view. The texts differ only there,
  // so a comparison that stopped at NUL would wrongly call them equal.
  EXPECT_FALSE(ConstantTimeEqual(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

TEST(RandomTest, UUIDsAreVersionFourInCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto [id, err] = NewUUID();
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t p : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[p], '-') << id;
    // Index 14 holds the version digit and index 19 the variant digit, whose top bits 10 leave
    // only 8, 9, a or b.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(RandomTest, FillsTheWholeBuffer) {
  std::array<std::uint8_t, 64> a{}, b{};
  ASSERT_FALSE(RandomBytes(a));
  ASSERT_FALSE(RandomBytes(b));
  // Both buffers start as equal zeros, so a fill that did nothing would fail here; two equal
  // random fills of 64 bytes are too unlikely to matter.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace peldor::base::crypto
