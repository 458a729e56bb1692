// Test support: holder-of-key signers on keys from a throwaway authority, and the value of a
// gauge as the metrics registry exports it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/crypto/x509.h"
#include "base/metrics/registry.h"
#include "base/metrics/text_format.h"
#include "introspect/telemetry.h"
#include "sltservices/client.h"
#include "testing/tls_ca.h"
#include "torvane/sts/signer.h"

namespace peldor::sltservices {

inline constexpr std::string_view kTestToken =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_t1">)"
    R"(<saml2:Subject>peldor-solution-user</saml2:Subject></saml2:Assertion>)";

// A leaf with an RSA key (or an EC one) from `ca`.
inline testing::IssuedCert SolutionUser(testing::TestCa& ca, bool rsa = true) {
  testing::LeafOptions options;
  options.rsa = rsa;
  options.client = true;
  return ca.Issue(options);
}

// A signer of `token` holding its own copy of `leaf`'s key, as each login needs.
inline std::shared_ptr<torvane::sts::Signer> NewTestSigner(const testing::IssuedCert& leaf,
                                                           std::string_view token = kTestToken) {
  auto [pair, err] = base::crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
  EXPECT_FALSE(err) << err.Text();
  auto signer = std::make_shared<torvane::sts::Signer>();
  signer->Token = std::string(token);
  signer->Certificate = std::make_shared<base::crypto::KeyPair>(std::move(pair));
  return signer;
}

inline getSignerFuncType SignerFunc(const testing::IssuedCert& leaf,
                                    std::string_view token = kTestToken) {
  return [leaf, token = std::string(token)](
             const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
    return {NewTestSigner(leaf, token), {}};
  };
}

// A telemetry name no other client of this process has used: the first gauge registered under
// a name stays, so each test registers its own (repeated runs included).
inline std::string UniqueTelemetryName(std::string_view prefix) {
  static std::atomic<int> next{0};
  return std::string(prefix) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
         std::to_string(next.fetch_add(1));
}

// The exported value of the metric named `dotted_name` as text ("1"), or "" when it is not there.
inline std::string MetricText(const std::string& dotted_name) {
  auto [families, err] = base::metrics::DefaultRegistry().Gather();
  if (err) return "";
  std::string text;
  if (base::metrics::WriteText(families, text)) return "";
  const std::string key = "\n" + introspect::RegistryName(dotted_name) + " ";
  std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace peldor::sltservices
