/*
 * Fills buffers from OpenSSL's generator and formats 16 such bytes as a UUID; when the generator
 * fails, the error is returned and no id is made.
 */
#include "base/crypto/random.h"

#include <openssl/rand.h>

#include <array>

#include "base/crypto/openssl_error.h"

namespace peldor::base::crypto {

Error RandomBytes(std::span<std::uint8_t> out) {
  if (out.empty()) return {};
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    return Error::New(OpenSSLError("crypto: reading random bytes"));
  }
  return {};
}

Result<std::string> NewUUID() {
  std::array<std::uint8_t, 16> b{};
  if (Error err = RandomBytes(b)) return {{}, err};
  // Fixes the version to 4 and the top bits of byte 8 to 10, the RFC variant: 0xff becomes 0x4f
  // here and 0xbf below.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0f]);
  }
  return {std::move(out), {}};
}

}  // namespace peldor::base::crypto
