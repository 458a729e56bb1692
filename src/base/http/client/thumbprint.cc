/*
 * Hashes the bytes with OpenSSL's one-shot digest and spells each byte with its high half first,
 * so the bytes 0x0A 0xF3 come out as "0A:F3".
 */
#include "base/http/client/thumbprint.h"

#include <openssl/evp.h>

namespace peldor::base::http {

std::string ThumbprintSHA1(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(der.data(), der.size(), digest, &n, EVP_sha1(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    if (i > 0) out += ':';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

}  // namespace peldor::base::http
