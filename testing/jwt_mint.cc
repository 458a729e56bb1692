/*
 * Builds a token by joining the base64url header and claims with a dot, signing exactly that text
 * and appending the encoded signature. The prefix of `alg` picks the RSA path and "HS256" the HMAC
 * path; any other value leaves the signature empty, so the token ends in a dot. A failed signing
 * step aborts the program instead of returning a half-made token.
 */
#include "testing/jwt_mint.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/crypto/base64.h"

namespace peldor::testing {
namespace {

namespace crypto = base::crypto;

// Unlike assert, this stays in force with NDEBUG, so OpenSSL calls whose effects are needed can
// stand inside its argument.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "jwt_mint: %s failed\n", what);
    std::abort();
  }
}

// Judges by the ending alone: "RS384" and "PS384" both give SHA-384, and a name with neither
// ending gives SHA-256.
const EVP_MD* Digest(std::string_view alg) {
  if (alg.ends_with("384")) return EVP_sha384();
  if (alg.ends_with("512")) return EVP_sha512();
  return EVP_sha256();
}

std::string SignRSA(std::string_view alg, std::string_view input, std::string_view key_pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  Check(key != nullptr, "reading the private key");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Owned by ctx once set, so it is not freed here.
  EVP_PKEY_CTX* pctx = nullptr;
  Check(EVP_DigestSignInit(ctx.get(), &pctx, Digest(alg), nullptr, key.get()) == 1, "sign init");
  // An RSA key signs with PKCS #1 v1.5 padding by default, which RS needs; PSS has to be chosen
  // after the init and before signing.
  if (alg.starts_with("PS")) {
    Check(EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
              EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1,
          "PSS set-up");
  }
  std::size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  // Without a buffer the call only reports the largest signature size, 256 bytes for a 2048-bit
  // key; the second call signs and sets the real length.
  Check(EVP_DigestSign(ctx.get(), nullptr, &size, data, input.size()) == 1, "signature size");
  std::string signature(size, '\0');
  Check(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, data,
                       input.size()) == 1,
        "signing");
  signature.resize(size);
  return signature;
}

std::string SignHS256(std::string_view input, std::string_view secret) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac,
             &size) != nullptr,
        "HMAC");
  return std::string(reinterpret_cast<char*>(mac), size);
}

}  // namespace

std::string CompactJWT(std::string_view header_json, std::string_view claims_json,
                       std::string_view signature) {
  return crypto::Base64Encode(crypto::RawURLEncoding, header_json) + "." +
         crypto::Base64Encode(crypto::RawURLEncoding, claims_json) + "." +
         crypto::Base64Encode(crypto::RawURLEncoding, signature);
}

std::string MintJWT(std::string_view alg, std::string_view claims_json, std::string_view key) {
  const std::string header = R"({"alg":")" + std::string(alg) + R"(","typ":"JWT"})";
  const std::string input = crypto::Base64Encode(crypto::RawURLEncoding, header) + "." +
                            crypto::Base64Encode(crypto::RawURLEncoding, claims_json);
  std::string signature;
  if (alg.starts_with("RS") || alg.starts_with("PS")) {
    signature = SignRSA(alg, input, key);
  } else if (alg == "HS256") {
    signature = SignHS256(input, key);
  }
  return input + "." + crypto::Base64Encode(crypto::RawURLEncoding, signature);
}

}  // namespace peldor::testing
