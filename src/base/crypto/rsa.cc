// RSA_sign is deprecated in OpenSSL 3 in favour of provider keys; signing must go through the
// legacy object so that wiping its numbers takes effect.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "base/crypto/rsa.h"

#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>

#include <memory>

#include "base/crypto/openssl_error.h"

namespace peldor::base::crypto {

// The result is the raw signature bytes, made from a digest the caller has already computed.
Result<std::string> SignPKCS1v15(RSA* key, const SHA256Digest& digest) {
  if (key == nullptr) return {{}, Error::New("crypto: no RSA key")};
  // RSA_sign is given no buffer length, so the room must exist beforehand: RSA_size is the modulus
  // length in bytes, 256 for a 2048-bit key.
  std::string signature(static_cast<std::size_t>(RSA_size(key)), '\0');
  unsigned int size = 0;
  // NID_sha256 makes RSA_sign put the SHA-256 algorithm identifier before the digest ahead of
  // padding; verifiers expect both.
  if (RSA_sign(NID_sha256, digest.data(), static_cast<unsigned int>(digest.size()),
               reinterpret_cast<unsigned char*>(signature.data()), &size, key) != 1) {
    return {{}, Error::New(OpenSSLError("crypto: RSA signature"))};
  }
  signature.resize(size);
  return {std::move(signature), {}};
}

Error VerifyPKCS1v15SHA256(EVP_PKEY* key, std::string_view data, std::string_view signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  // Initialising creates pctx, so the padding can only be set afterwards; ctx owns pctx, which is
  // therefore not freed here.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) {
    return Error::New(OpenSSLError("crypto: verification set-up"));
  }
  // A mismatch gives 0 and other failures may be negative, so only 1 counts as success.
  if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
    return Error::New(OpenSSLError("crypto: verification error"));
  }
  return {};
}

}  // namespace peldor::base::crypto
