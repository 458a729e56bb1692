/*
 * Answers unequal lengths first, then lets CRYPTO_memcmp read both texts in full; two empty texts
 * skip that call.
 */
#include "base/crypto/constant_time.h"

#include <openssl/crypto.h>

namespace peldor::base::crypto {

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace peldor::base::crypto
