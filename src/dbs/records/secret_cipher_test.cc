#include "dbs/records/secret_cipher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace peldor::dbs {
namespace {

std::vector<uint8_t> Key(uint8_t first) {
  std::vector<uint8_t> key(kSecretKeySize);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(first + i);
  return key;
}

std::shared_ptr<const SecretCipher> Cipher(uint8_t first) {
  auto [c, err] = SecretCipher::New(Key(first));
  EXPECT_FALSE(err) << err.Text();
  return c;
}

TEST(SecretCipher, SealsDeterministicallyAndOpensWithTheSameKeyAndContext) {
  auto cipher = Cipher(1);
  for (const std::string& clear :
       std::vector<std::string>{"p@ss-123", "", std::string(1000, 'x'), std::string("a\0b", 3)}) {
    auto [sealed, err] = cipher->Seal(clear, "password");
    ASSERT_FALSE(err) << err.Text();
    EXPECT_TRUE(IsSealed(sealed));
    EXPECT_TRUE(sealed.starts_with(kSealedPrefix));
    if (!clear.empty()) {
      EXPECT_EQ(sealed.find(clear), std::string::npos);
    }
    EXPECT_EQ(cipher->Seal(clear, "password").value, sealed) << "deterministic";
    EXPECT_NE(cipher->Seal(clear, "token").value, sealed) << "bound to its context";
    auto [opened, oerr] = cipher->Open(sealed, "password");
    ASSERT_FALSE(oerr) << oerr.Text();
    EXPECT_EQ(opened, clear);
  }
}

TEST(SecretCipher, RefusesAnotherKeyContextOrAlteredText) {
  auto cipher = Cipher(1);
  const std::string sealed = cipher->Seal("tok-xyz", "token").value;
  std::string altered = sealed;
  altered[kSealedPrefix.size() + 30] = altered[kSealedPrefix.size() + 30] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::shared_ptr<const SecretCipher> cipher;
    std::string text;
    const char* context;
  } cases[] = {
      {"wrong key", Cipher(2), sealed, "token"},
      {"wrong context", cipher, sealed, "password"},
      {"altered", cipher, altered, "token"},
      {"truncated", cipher, sealed.substr(0, kSealedPrefix.size() + 8), "token"},
      {"not base64", cipher, std::string(kSealedPrefix) + "%%%", "token"},
      {"unmarked", cipher, "tok-xyz", "token"},
  };
  for (const Case& c : cases) {
    auto [clear, err] = c.cipher->Open(c.text, c.context);
    EXPECT_TRUE(err) << c.name;
    EXPECT_EQ(clear, "") << c.name;
    EXPECT_EQ(err.Text().find("tok-xyz"), std::string::npos) << c.name;
  }
}

TEST(SecretCipher, KeyMustBe64Bytes) {
  EXPECT_TRUE(SecretCipher::New(std::vector<uint8_t>(32)).err);
  EXPECT_TRUE(SecretCipher::New(std::vector<uint8_t>(65)).err);
  EXPECT_FALSE(SecretCipher::New(std::vector<uint8_t>(64)).err);
}

TEST(SecretKeyFile, Reads128HexCharacters) {
  peldor::testing::TempDir dir;
  std::string hex;
  for (uint8_t b : Key(1)) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  std::string upper = hex;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  auto [fromFile, err] = ReadSecretKeyFile(dir.Write("key", hex + "\n", 0600));
  ASSERT_FALSE(err) << err.Text();
  const std::string sealed = Cipher(1)->Seal("p@ss-123", "c").value;
  EXPECT_EQ(fromFile->Seal("p@ss-123", "c").value, sealed);
  auto [fromUpper, uerr] = ReadSecretKeyFile(dir.Write("upper", upper, 0600));
  ASSERT_FALSE(uerr) << uerr.Text();
  EXPECT_EQ(fromUpper->Open(sealed, "c").value, "p@ss-123");
}

TEST(SecretKeyFile, AnEmptyOptionMeansNoKey) {
  auto [none, err] = SecretCipherOfKeyFileOption("");
  EXPECT_FALSE(err);
  EXPECT_EQ(none, nullptr);
  peldor::testing::TempDir dir;
  EXPECT_TRUE(SecretCipherOfKeyFileOption(dir.File("missing")).err);
  EXPECT_NE(SecretCipherOfKeyFileOption(dir.Write("key", std::string(128, 'f'), 0600)).value,
            nullptr);
}

TEST(SecretKeyFile, BadFilesNameTheOptionAndNotTheContent) {
  peldor::testing::TempDir dir;
  const std::string secretish = std::string(126, 'a') + "zz";
  const std::string key(128, 'a');
  struct Case {
    const char* name;
    std::string path;
    const char* why;
  } cases[] = {
      {"missing", dir.File("missing"), "No such file"},
      {"short", dir.Write("short", std::string(126, 'a'), 0600), "128 hexadecimal characters"},
      {"long", dir.Write("long", std::string(130, 'a'), 0600), "128 hexadecimal characters"},
      {"not hex", dir.Write("nothex", secretish, 0600), "128 hexadecimal characters"},
      {"inner space", dir.Write("space", std::string(64, 'a') + " " + std::string(64, 'a'), 0600),
       "128 hexadecimal characters"},
      {"huge", dir.Write("huge", std::string(10000, 'a'), 0600), "larger than"},
      {"open to the group", dir.Write("group", key, 0640), "group or others (mode 0640)"},
      {"readable by others", dir.Write("others", key, 0604), "group or others (mode 0604)"},
      {"a directory", dir.path(), "not a regular file"},
  };
  for (const Case& c : cases) {
    auto [cipher, err] = ReadSecretKeyFile(c.path);
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(cipher, nullptr);
    EXPECT_TRUE(err.Text().starts_with("coredb-secret-key-file " + c.path + ": ")) << err.Text();
    EXPECT_NE(err.Text().find(c.why), std::string::npos) << err.Text();
    EXPECT_EQ(err.Text().find("aaaaaaaa"), std::string::npos) << err.Text();
  }
}

// Only the superuser can give a file away; base/io's tests hold the rule for everyone.
TEST(SecretKeyFile, AKeyOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  peldor::testing::TempDir dir;
  const std::string path = dir.Write("theirs", std::string(128, 'a'), 0600);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  auto [cipher, err] = ReadSecretKeyFile(path);
  EXPECT_EQ(cipher, nullptr);
  EXPECT_EQ(err.Text(), "coredb-secret-key-file " + path +
                            ": owned by user 65534, not by the user running the service (0)");
}

}  // namespace
}  // namespace peldor::dbs
