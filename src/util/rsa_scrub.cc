// The RSA accessors are deprecated in OpenSSL 3 in favour of provider keys, whose numbers cannot
// be cleared in place; the legacy object is the one form that allows scrubbing.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "util/rsa_scrub.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <vector>

namespace peldor::util {
namespace {

void Clear(const BIGNUM* bn) {
  // OpenSSL hands out const views of the key's numbers; clearing them in place is the point.
  if (bn != nullptr) BN_clear(const_cast<BIGNUM*>(bn));
}

}  // namespace

void ScrubRSAPrivateKey(RSA* key) {
  if (key == nullptr) return;
  const BIGNUM* d = nullptr;
  RSA_get0_key(key, nullptr, nullptr, &d);
  Clear(d);
  const BIGNUM* p = nullptr;
  const BIGNUM* q = nullptr;
  RSA_get0_factors(key, &p, &q);
  Clear(p);
  Clear(q);
  int extra = RSA_get_multi_prime_extra_count(key);
  if (extra > 0) {
    std::vector<const BIGNUM*> primes(static_cast<std::size_t>(extra) + 2);
    RSA_get0_multi_prime_factors(key, primes.data());
    for (const BIGNUM* prime : primes) Clear(prime);
  }
}

}  // namespace peldor::util
