// Certificates and private keys from PEM and DER, and the certificate record a holder-of-key
// signer carries. Reading functions are pure; a KeyPair is immutable once made, except that its
// owner may wipe its RSA key.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::base::crypto {

// A certificate chain and the private key of its leaf (the TLS certificate record).
struct KeyPair {
  // DER bytes of each certificate, leaf first.
  std::vector<std::string> Certificate;
  // The private key as read; of any type.
  std::shared_ptr<EVP_PKEY> PrivateKey;
  // This record's own legacy copy of the key when it is an RSA key, else null. Signing uses it
  // and nothing else, so wiping it (util::ScrubRSAPrivateKey) disables this record alone.
  std::shared_ptr<RSA> RSAPrivateKey;
};

// The DER bytes of every CERTIFICATE block of `pem`, in order; an error when there is none.
Result<std::vector<std::string>> CertificatesFromPEM(std::string_view pem);
// The first private key of `pem` (PKCS#8, or the traditional RSA and EC forms).
Result<std::shared_ptr<EVP_PKEY>> PrivateKeyFromPEM(std::string_view pem);
// A private key from its DER bytes (PKCS#8 or traditional).
Result<std::shared_ptr<EVP_PKEY>> PrivateKeyFromDER(std::string_view der);
// The public key of the certificate with DER bytes `der`.
Result<std::shared_ptr<EVP_PKEY>> PublicKeyFromCertificate(std::string_view der);

// What a certificate says of itself that its users check.
struct CertificateInfo {
  Time NotBefore;
  Time NotAfter;
  std::shared_ptr<EVP_PKEY> PublicKey;
};

// Reads the certificate with DER bytes `der`.
Result<CertificateInfo> ParseCertificate(std::string_view der);
// Whether `key` is an RSA key (of the PKCS #1 kind, not RSA-PSS only).
bool IsRSAKey(const EVP_PKEY* key);

// A record of `chain` (leaf first) and `key`, which must be the leaf's key; an RSA key gets a
// fresh legacy copy of its own.
Result<KeyPair> NewKeyPair(std::vector<std::string> chain, std::shared_ptr<EVP_PKEY> key);
// As NewKeyPair, from PEM texts.
Result<KeyPair> X509KeyPair(std::string_view cert_pem, std::string_view key_pem);

}  // namespace peldor::base::crypto
