// Test helpers for the request-signature verifier: SAML assertions in either confirmation
// method, an RSA key with its certificate made at run time, and requests signed over their
// canonical JSON.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/canonical.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "testing/tls_ca.h"

namespace peldor::dwixruntime::security {

inline constexpr std::string_view kHokMethod = "urn:oasis:names:tc:SAML:2.0:cm:holder-of-key";
inline constexpr std::string_view kBearerMethod = "urn:oasis:names:tc:SAML:2.0:cm:bearer";

// The base64 lines of a PEM certificate, without the begin and end lines.
inline std::vector<std::string> Base64Lines(const std::string& pem) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < pem.size()) {
    size_t end = pem.find('\n', start);
    if (end == std::string::npos) end = pem.size();
    std::string line = pem.substr(start, end - start);
    if (!line.empty() && line.rfind("-----", 0) != 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

struct TokenOptions {
  std::string_view method = kHokMethod;
  std::string_view prefix = "saml2";  // of the assertion's elements
  std::string_view keyPrefix = "";    // "ds:" to write the certificate path with a prefix
  std::string doctype;                // written before the assertion
};

// An assertion whose subject confirmation holds `certificate` as the certificate's text.
inline std::string Token(const std::string& certificate, const TokenOptions& o = {}) {
  const std::string p(o.prefix);
  const std::string k(o.keyPrefix);
  return o.doctype + "<" + p + ":Assertion xmlns:" + p +
         "=\"urn:oasis:names:tc:SAML:2.0:assertion\" "
         "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><" +
         p + ":Subject><" + p + ":SubjectConfirmation Method=\"" + std::string(o.method) + "\"><" +
         p + ":SubjectConfirmationData><" + k + "KeyInfo><" + k + "X509Data><" + k +
         "X509Certificate>" + certificate + "</" + k + "X509Certificate></" + k + "X509Data></" +
         k + "KeyInfo></" + p + ":SubjectConfirmationData></" + p + ":SubjectConfirmation></" + p +
         ":Subject></" + p + ":Assertion>";
}

// An invoke request of "svc"."echo" whose security context has these members (JSON text).
inline std::string Request(std::string_view securityMembers, std::string_view id = "1") {
  return R"({"id":)" + std::string(id) +
         R"(,"jsonrpc":"2.0","method":"invoke","params":{"ctx":{"appCtx":{},"securityCtx":{)" +
         std::string(securityMembers) +
         R"(}},"input":{"STRUCTURE":{"s":{"note":"hello world"}}},"operationId":"echo",)"
         R"("serviceId":"svc"}})";
}

inline std::string JsonText(std::string_view s) {
  return base::json::Write(base::json::Value::String(std::string(s)));
}

// An RSA key and its certificate; signs requests the way a holder-of-key caller does.
struct RsaSigner {
  RsaSigner() : leaf(ca.Issue(rsaOptions())) {}

  static testing::LeafOptions rsaOptions() {
    testing::LeafOptions options;
    options.rsa = true;
    return options;
  }

  // The signature value, base64, of the canonical form of `request` (a JSON text).
  std::string Sign(std::string_view request, const EVP_MD* hash) const {
    auto [value, err] = base::json::Parse(request);
    EXPECT_FALSE(err) << err.Text();
    auto [canonical, cerr] = base::json::Canonical(value);
    EXPECT_FALSE(cerr);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(leaf.key_pem.data(), static_cast<int>(leaf.key_pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, hash, nullptr, key.get()), 1);
    EXPECT_EQ(
        EVP_DigestSign(ctx.get(), nullptr, &size,
                       reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size()),
        1);
    std::vector<unsigned char> sig(size);
    EXPECT_EQ(
        EVP_DigestSign(ctx.get(), sig.data(), &size,
                       reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size()),
        1);
    std::string b64(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), sig.data(),
                                  static_cast<int>(size));
    b64.resize(static_cast<size_t>(n));
    return b64;
  }

  // A holder-of-key request with `members` in its security context, signed with `algorithm`
  // over the request as sent minus the signature; `token` defaults to one holding the
  // certificate.
  std::string SignedRequest(std::string_view algorithm, const EVP_MD* hash,
                            std::string_view members = "", std::string token = "") const {
    if (token.empty()) token = Token(leaf.cert_pem);
    const std::string head = R"("schemeId":"com.tuvora.dwix.std.security.saml_hok_token",)"
                             R"("signatureAlgorithm":")" +
                             std::string(algorithm) + "\"" +
                             (members.empty() ? "" : "," + std::string(members));
    const std::string value = Sign(Request(head), hash);
    return Request(head + R"(,"signature":{"samlToken":)" + JsonText(token) + R"(,"value":")" +
                   value + "\"}");
  }

  testing::TestCa ca;
  testing::IssuedCert leaf;
};

}  // namespace peldor::dwixruntime::security
