// The certificate record of a holder-of-key signer for tests: an RSA client certificate with its
// key, issued by a test authority.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/crypto/x509.h"
#include "testing/tls_ca.h"

namespace peldor::torvane::sts {

inline std::shared_ptr<base::crypto::KeyPair> RsaCert(testing::TestCa& ca) {
  testing::LeafOptions options;
  options.rsa = true;
  options.client = true;
  testing::IssuedCert leaf = ca.Issue(options);
  auto [pair, err] = base::crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
  EXPECT_FALSE(err) << err.Text();
  return std::make_shared<base::crypto::KeyPair>(std::move(pair));
}

}  // namespace peldor::torvane::sts
