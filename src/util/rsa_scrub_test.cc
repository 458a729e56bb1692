/*
 * Generates an RSA key, scrubs it and reads its numbers back: the private exponent and both primes
 * must be zero, while the modulus and the CRT values checked must not.
 */
#define OPENSSL_SUPPRESS_DEPRECATED

#include "util/rsa_scrub.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <memory>

namespace peldor::util {
namespace {

TEST(RsaScrubTest, ZeroesExponentAndPrimesOnly) {
  std::unique_ptr<RSA, decltype(&RSA_free)> key(RSA_new(), RSA_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), BN_free);
  BN_set_word(e.get(), RSA_F4);
  ASSERT_EQ(RSA_generate_key_ex(key.get(), 1024, e.get(), nullptr), 1);

  ScrubRSAPrivateKey(key.get());

  // The get0 calls lend pointers into the key, so these show the scrubbed numbers themselves and
  // must not be freed.
  const BIGNUM *n, *pub, *d, *p, *q, *dmp1, *dmq1, *iqmp;
  RSA_get0_key(key.get(), &n, &pub, &d);
  RSA_get0_factors(key.get(), &p, &q);
  RSA_get0_crt_params(key.get(), &dmp1, &dmq1, &iqmp);
  EXPECT_TRUE(BN_is_zero(d));
  EXPECT_TRUE(BN_is_zero(p));
  EXPECT_TRUE(BN_is_zero(q));
  EXPECT_FALSE(BN_is_zero(n));
  EXPECT_FALSE(BN_is_zero(dmp1));
  EXPECT_FALSE(BN_is_zero(iqmp));
  ScrubRSAPrivateKey(nullptr);
}

}  // namespace
}  // namespace peldor::util
