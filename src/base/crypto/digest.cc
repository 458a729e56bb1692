#include "base/crypto/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/errors/panic.h"

namespace peldor::base::crypto {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Digest(const EVP_MD* md, std::string_view data) {
  std::array<std::uint8_t, N> out{};
  unsigned int size = 0;
  // One-shot digests of in-memory data fail only when the library itself is broken.
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1 || size != N) {
    throw Panic("EVP_Digest failed");
  }
  return out;
}

}  // namespace

SHA1Digest SHA1(std::string_view data) { return Digest<20>(EVP_sha1(), data); }

SHA256Digest SHA256(std::string_view data) { return Digest<32>(EVP_sha256(), data); }

SHA256Digest HmacSHA256(std::string_view key, std::string_view data) {
  SHA256Digest out{};
  unsigned int size = 0;
  // As for the digests: a one-shot code over in-memory data fails only with a broken library.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
           &size) == nullptr ||
      size != out.size()) {
    throw Panic("HMAC failed");
  }
  return out;
}

}  // namespace peldor::base::crypto
