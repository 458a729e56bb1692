/*
 * Exercises gzip, key pairs, certificates and PEM blocks. The key and certificate tests issue
 * their material from a test CA and pass it on as PEM or DER, so loading, signing and verifying
 * are checked against each other rather than against stored files. Each test builds its own CA and
 * shares nothing with the others.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/crypto/base64.h"
#include "base/crypto/gzip.h"
#include "base/crypto/pem.h"
#include "base/crypto/rsa.h"
#include "base/crypto/x509.h"
#include "testing/tls_ca.h"

namespace peldor::base::crypto {
namespace {

TEST(GzipTest, RoundTripsAndRefusesDamage) {
  const std::string text(5000, 'a');
  auto [zipped, err] = Gzip(text);
  ASSERT_FALSE(err) << err.Text();
  // The smallest gzip frame is a 10-byte header and an 8-byte trailer; the first two bytes are the
  // format's fixed mark.
  ASSERT_GE(zipped.size(), 18u);
  EXPECT_EQ(zipped.substr(0, 2), "\x1f\x8b");
  auto [back, back_err] = Gunzip(zipped, text.size());
  ASSERT_FALSE(back_err) << back_err.Text();
  EXPECT_EQ(back, text);
  // The limit equals the output size above and passes; one byte less must fail.
  EXPECT_TRUE(Gunzip(zipped, text.size() - 1).err);
  // Dropping 4 bytes removes the length field that closes the trailer, so the data is complete but
  // the stream never reaches its end.
  EXPECT_TRUE(Gunzip(zipped.substr(0, zipped.size() - 4), text.size()).err);
  EXPECT_TRUE(Gunzip("not gzip", 100).err);
}

TEST(KeyPairTest, RSAKeysGetACopyOfTheirOwnAndSignVerifiably) {
  testing::TestCa ca;
  testing::LeafOptions rsa;
  rsa.rsa = true;
  testing::IssuedCert leaf = ca.Issue(rsa);
  // The CA certificate after the leaf makes a chain of two, with the leaf expected first.
  auto [a, a_err] = X509KeyPair(leaf.cert_pem + ca.CertPem(), leaf.key_pem);
  ASSERT_FALSE(a_err) << a_err.Text();
  auto [b, b_err] = X509KeyPair(leaf.cert_pem, leaf.key_pem);
  ASSERT_FALSE(b_err) << b_err.Text();
  ASSERT_EQ(a.Certificate.size(), 2u);
  EXPECT_EQ(a.Certificate[0], leaf.der);
  ASSERT_TRUE(a.RSAPrivateKey && b.RSAPrivateKey);
  // Loading the same PEM twice must give two separate RSA key objects, not one shared between the
  // pairs.
  EXPECT_NE(a.RSAPrivateKey.get(), b.RSAPrivateKey.get());

  // Signing takes the finished SHA-256 digest, while VerifyPKCS1v15SHA256 is given the text. It
  // returns an error, so false means that the signature is good.
  auto [signature, sign_err] = SignPKCS1v15(a.RSAPrivateKey.get(), SHA256("text"));
  ASSERT_FALSE(sign_err) << sign_err.Text();
  auto [key, key_err] = PublicKeyFromCertificate(leaf.der);
  ASSERT_FALSE(key_err);
  EXPECT_FALSE(VerifyPKCS1v15SHA256(key.get(), "text", signature));
  EXPECT_TRUE(VerifyPKCS1v15SHA256(key.get(), "other", signature));
}

TEST(KeyPairTest, MismatchedAndMissingParts) {
  testing::TestCa ca;
  testing::IssuedCert one = ca.Issue();
  testing::IssuedCert two = ca.Issue();
  auto [ec, ec_err] = X509KeyPair(one.cert_pem, one.key_pem);
  ASSERT_FALSE(ec_err) << ec_err.Text();
  // A pair whose key is not RSA still loads: PrivateKey is set and RSAPrivateKey stays empty.
  EXPECT_FALSE(ec.RSAPrivateKey);
  EXPECT_TRUE(ec.PrivateKey);
  EXPECT_EQ(X509KeyPair(one.cert_pem, two.key_pem).err.Text(),
            "crypto: private key does not match public key");
  EXPECT_EQ(X509KeyPair("", one.key_pem).err.Text(), "crypto: no certificate in PEM data");
  EXPECT_TRUE(X509KeyPair(one.cert_pem, "").err);
  EXPECT_TRUE(PrivateKeyFromDER("junk").err);
}

TEST(CertificateTest, ValidityAndKeyKind) {
  testing::TestCa ca;
  testing::LeafOptions options;
  options.rsa = true;
  // Seconds relative to the time of issue: valid from one hour before until two hours after. The
  // bounds below allow a minute either way for the time that passes in between.
  options.validity = std::pair{-3600L, 7200L};
  testing::IssuedCert rsa = ca.Issue(options);
  const Time now = SystemClock().Now();
  auto [info, err] = ParseCertificate(rsa.der);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_LE(info.NotBefore, now - std::chrono::minutes(59));
  EXPECT_GE(info.NotBefore, now - std::chrono::minutes(61));
  EXPECT_LE(info.NotAfter, now + std::chrono::minutes(121));
  EXPECT_GE(info.NotAfter, now + std::chrono::minutes(119));
  EXPECT_TRUE(IsRSAKey(info.PublicKey.get()));

  auto [ec, ecErr] = ParseCertificate(ca.Issue().der);
  ASSERT_FALSE(ecErr) << ecErr.Text();
  EXPECT_FALSE(IsRSAKey(ec.PublicKey.get()));
  EXPECT_FALSE(IsRSAKey(nullptr));
  EXPECT_TRUE(ParseCertificate("not DER").err);
}

TEST(PEMTest, FirstBlockOfAnyTypeWithItsBytes) {
  // The length 22 is given because the fourth byte is NUL, which would otherwise end the string
  // there.
  const std::string der = std::string("\x30\x82\x01\x00 certificate bytes", 22);
  const std::string pem = EncodePEM("CERTIFICATE", der);
  EXPECT_EQ(pem.substr(0, 28), "-----BEGIN CERTIFICATE-----\n");
  auto block = DecodePEM("junk before\n" + pem + EncodePEM("OTHER", "second"));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->Type, "CERTIFICATE");
  EXPECT_EQ(block->Bytes, der);

  // One long body line, as a key set's certificate is wrapped.
  const std::string oneLine = "-----BEGIN CERTIFICATE-----\n" + Base64Encode(StdEncoding, der) +
                              "\n-----END CERTIFICATE-----";
  ASSERT_TRUE(DecodePEM(oneLine));
  EXPECT_EQ(DecodePEM(oneLine)->Bytes, der);

  // In turn: empty text, no begin line, a body that is not base64, an end line of another type,
  // and no end line.
  for (const char* bad : {"", "no block",
                          "-----BEGIN CERTIFICATE-----\n!!!\n-----END CERTIFICATE-----\n",
                          "-----BEGIN CERTIFICATE-----\nAAAA\n-----END KEY-----\n",
                          "-----BEGIN CERTIFICATE-----\nAAAA\n"}) {
    EXPECT_FALSE(DecodePEM(bad)) << bad;
  }
}

}  // namespace
}  // namespace peldor::base::crypto
