#include "dbs/records/secret_cipher.h"

#include <fmt/core.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <iterator>
#include <memory>
#include <vector>

#include "base/io/regular_file.h"
#include "base/json/base64.h"

namespace peldor::dbs {
namespace {

constexpr size_t kTagSize = 16;
// Every clear text is sealed behind this byte: OpenSSL's SIV produces no tag for an empty
// input, and an empty value must still seal and open like any other.
constexpr uint8_t kClearLead = 0x01;
// A key file larger than this is not a key file; it is not read whole.
constexpr size_t kMaxKeyFileSize = 4096;

struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER, CipherFree>;
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// A context set up for one operation with the key and the associated data.
base::Result<CtxPtr> newCtx(const uint8_t* key, std::string_view context, bool encrypt) {
  CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr));
  if (!cipher) return {nullptr, base::Error::New("AES-256-SIV is not available in OpenSSL")};
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return {nullptr, base::Error::New("cannot allocate a cipher context")};
  int ok = encrypt ? EVP_EncryptInit_ex2(ctx.get(), cipher.get(), key, nullptr, nullptr)
                   : EVP_DecryptInit_ex2(ctx.get(), cipher.get(), key, nullptr, nullptr);
  if (ok != 1) return {nullptr, base::Error::New("cannot initialise AES-256-SIV")};
  int outl = 0;
  const auto* aad = reinterpret_cast<const uint8_t*>(context.data());
  const int aadLen = static_cast<int>(context.size());
  ok = encrypt ? EVP_EncryptUpdate(ctx.get(), nullptr, &outl, aad, aadLen)
               : EVP_DecryptUpdate(ctx.get(), nullptr, &outl, aad, aadLen);
  if (ok != 1) return {nullptr, base::Error::New("cannot set the associated data of AES-256-SIV")};
  return {std::move(ctx), {}};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

base::Error keyFileError(const std::string& path, std::string_view why) {
  return base::Error::New(fmt::format("{} {}: {}", kSecretKeyFileOption, path, why));
}

}  // namespace

base::Result<std::shared_ptr<const SecretCipher>> SecretCipher::New(std::span<const uint8_t> key) {
  if (key.size() != kSecretKeySize) {
    return {nullptr, base::Error::New(fmt::format("the secret key must be {} bytes, not {}",
                                                  kSecretKeySize, key.size()))};
  }
  std::shared_ptr<SecretCipher> c(new SecretCipher());
  std::copy(key.begin(), key.end(), c->key_.begin());
  return {std::move(c), {}};
}

SecretCipher::~SecretCipher() { OPENSSL_cleanse(key_.data(), key_.size()); }

base::Result<std::string> SecretCipher::Seal(std::string_view clear,
                                             std::string_view context) const {
  auto [ctx, err] = newCtx(key_.data(), context, true);
  if (err) return {"", err};
  // SIV takes the whole clear text in one update.
  std::vector<uint8_t> input(clear.size() + 1);
  input[0] = kClearLead;
  std::copy(clear.begin(), clear.end(), input.begin() + 1);
  std::vector<uint8_t> sealed(kTagSize + input.size());
  uint8_t* out = sealed.data() + kTagSize;
  int outl = 0;
  int finl = 0;
  const bool ok =
      EVP_EncryptUpdate(ctx.get(), out, &outl, input.data(), static_cast<int>(input.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out + outl, &finl) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, sealed.data()) == 1;
  OPENSSL_cleanse(input.data(), input.size());
  if (!ok) return {"", base::Error::New("AES-256-SIV encryption failed")};
  std::string text(kSealedPrefix);
  base::json::AppendBase64(text, sealed.data(), kTagSize + static_cast<size_t>(outl + finl));
  OPENSSL_cleanse(sealed.data(), sealed.size());
  return {std::move(text), {}};
}

base::Result<std::string> SecretCipher::Open(std::string_view sealed,
                                             std::string_view context) const {
  if (!IsSealed(sealed)) return {"", base::Error::New("the value is not a sealed secret")};
  auto [raw, derr] = base::json::DecodeBase64(sealed.substr(kSealedPrefix.size()));
  if (derr) return {"", base::Error::Wrap(derr, "the sealed secret is not base64")};
  if (raw.size() < kTagSize + 1) {
    return {"", base::Error::New("the sealed secret is too short")};
  }
  auto [ctx, err] = newCtx(key_.data(), context, false);
  if (err) return {"", err};
  const size_t n = raw.size() - kTagSize;
  std::vector<uint8_t> clear(n + 1);
  int outl = 0;
  int finl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, raw.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), clear.data(), &outl, raw.data() + kTagSize,
                        static_cast<int>(n)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), clear.data() + outl, &finl) != 1) {
    OPENSSL_cleanse(clear.data(), clear.size());
    return {"", base::Error::New(
                    "the sealed secret does not open with this key (wrong key or altered text)")};
  }
  const size_t len = static_cast<size_t>(outl + finl);
  if (len == 0 || clear[0] != kClearLead) {
    OPENSSL_cleanse(clear.data(), clear.size());
    return {"", base::Error::New("the sealed secret has an unknown form")};
  }
  std::string text(reinterpret_cast<const char*>(clear.data()) + 1, len - 1);
  OPENSSL_cleanse(clear.data(), clear.size());
  return {std::move(text), {}};
}

bool IsSealed(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

base::Result<std::shared_ptr<const SecretCipher>> ReadSecretKeyFile(const std::string& path) {
  // Whoever may read the file may read every stored secret: its owner alone may.
  auto [text, err] =
      base::io::ReadRegularFile(path, {.maxBytes = kMaxKeyFileSize, .ownerOnly = true});
  if (err) {
    return {nullptr, base::Error::New(fmt::format("{} {}", kSecretKeyFileOption, err.Text()))};
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.size() != 2 * kSecretKeySize) {
    OPENSSL_cleanse(text.data(), text.size());
    return {nullptr, keyFileError(path, "must hold 128 hexadecimal characters")};
  }
  std::array<uint8_t, kSecretKeySize> key{};
  bool ok = true;
  for (size_t i = 0; i < kSecretKeySize; ++i) {
    int hi = hexDigit(text[2 * i]);
    int lo = hexDigit(text[2 * i + 1]);
    ok = ok && hi >= 0 && lo >= 0;
    key[i] = static_cast<uint8_t>((hi << 4 | lo) & 0xff);
  }
  OPENSSL_cleanse(text.data(), text.size());
  if (!ok) {
    OPENSSL_cleanse(key.data(), key.size());
    return {nullptr, keyFileError(path, "must hold 128 hexadecimal characters")};
  }
  auto result = SecretCipher::New(key);
  OPENSSL_cleanse(key.data(), key.size());
  return result;
}

base::Result<std::shared_ptr<const SecretCipher>> SecretCipherOfKeyFileOption(
    const std::string& path) {
  if (path.empty()) return {nullptr, {}};
  return ReadSecretKeyFile(path);
}

}  // namespace peldor::dbs
