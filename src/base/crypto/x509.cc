// EVP_PKEY_get1_RSA and RSAPrivateKey_dup are deprecated in OpenSSL 3; the signer needs the
// legacy object (see KeyPair::RSAPrivateKey).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "base/crypto/x509.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <ctime>
#include <utility>

#include "base/crypto/openssl_error.h"

namespace peldor::base::crypto {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// The BIO reads the caller's bytes in place, so `text` must outlive it; the explicit length means
// no terminating NUL is needed.
BioPtr MemoryBio(std::string_view text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
}

// Takes over one reference the caller already holds; the last copy of the handle releases it.
std::shared_ptr<EVP_PKEY> Owned(EVP_PKEY* key) { return {key, &EVP_PKEY_free}; }

X509Ptr ParseDER(std::string_view der) {
  // d2i_X509 advances the pointer it is given, so it gets a local one.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())), &X509_free);
}

}  // namespace

Result<std::vector<std::string>> CertificatesFromPEM(std::string_view pem) {
  BioPtr bio = MemoryBio(pem);
  std::vector<std::string> chain;
  while (true) {
    // Each call resumes where the previous one stopped and skips PEM blocks of other types, so a
    // private key between two certificates does no harm.
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!cert) break;
    unsigned char* der = nullptr;
    // Because `der` starts null, i2d_X509 allocates the buffer itself; it is released with
    // OPENSSL_free once its bytes are copied into the chain.
    int n = i2d_X509(cert.get(), &der);
    if (n <= 0) return {{}, Error::New(OpenSSLError("crypto: encoding a certificate"))};
    chain.emplace_back(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
  }
  // Reaching the end of the text also leaves an error on this thread's OpenSSL queue, which would
  // otherwise linger into later, unrelated calls.
  ERR_clear_error();
  if (chain.empty()) return {{}, Error::New("crypto: no certificate in PEM data")};
  return {std::move(chain), {}};
}

Result<std::shared_ptr<EVP_PKEY>> PrivateKeyFromPEM(std::string_view pem) {
  BioPtr bio = MemoryBio(pem);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr)
    return {nullptr, Error::New(OpenSSLError("crypto: no private key in PEM data"))};
  return {Owned(key), {}};
}

Result<std::shared_ptr<EVP_PKEY>> PrivateKeyFromDER(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // The key type is worked out from the DER structure, so callers need not name it.
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
  if (key == nullptr) return {nullptr, Error::New(OpenSSLError("crypto: parsing a private key"))};
  return {Owned(key), {}};
}

Result<std::shared_ptr<EVP_PKEY>> PublicKeyFromCertificate(std::string_view der) {
  X509Ptr cert = ParseDER(der);
  if (!cert) return {nullptr, Error::New(OpenSSLError("crypto: parsing a certificate"))};
  // X509_get_pubkey returns a reference of its own, so the key stays valid after `cert` is freed
  // on return.
  EVP_PKEY* key = X509_get_pubkey(cert.get());
  if (key == nullptr) return {nullptr, Error::New(OpenSSLError("crypto: certificate key"))};
  return {Owned(key), {}};
}

Result<CertificateInfo> ParseCertificate(std::string_view der) {
  X509Ptr cert = ParseDER(der);
  if (!cert) return {{}, Error::New(OpenSSLError("crypto: parsing a certificate"))};
  CertificateInfo info;
  // Each pair ties a validity field to its destination, so both go through the same conversion;
  // the ASN.1 pointers still belong to `cert`.
  for (auto [asn1, out] : {std::pair{X509_get0_notBefore(cert.get()), &info.NotBefore},
                           std::pair{X509_get0_notAfter(cert.get()), &info.NotAfter}}) {
    std::tm tm{};
    // The fields come out in UTC, hence timegm and not mktime, which would apply the local zone.
    // For example, 700101000100Z becomes 1 January 1970, 00:01, and so 60 seconds.
    if (ASN1_TIME_to_tm(asn1, &tm) != 1) {
      return {{}, Error::New(OpenSSLError("crypto: certificate validity"))};
    }
    *out = FromUnix(timegm(&tm));
  }
  EVP_PKEY* key = X509_get_pubkey(cert.get());
  if (key == nullptr) return {{}, Error::New(OpenSSLError("crypto: certificate key"))};
  info.PublicKey = Owned(key);
  return {std::move(info), {}};
}

bool IsRSAKey(const EVP_PKEY* key) {
  // RSA-PSS keys have a base id of their own, so they yield false, as does null.
  return key != nullptr && EVP_PKEY_base_id(key) == EVP_PKEY_RSA;
}

// Everything is checked before the record is filled, so a failure returns an empty KeyPair with
// the error.
Result<KeyPair> NewKeyPair(std::vector<std::string> chain, std::shared_ptr<EVP_PKEY> key) {
  if (chain.empty()) return {{}, Error::New("crypto: no certificate")};
  if (!key) return {{}, Error::New("crypto: no private key")};
  auto [leaf_key, err] = PublicKeyFromCertificate(chain.front());
  if (err) return {{}, err};
  // Compares public parts only. Differing key types give a negative result rather than 0, so
  // testing against 1 rejects those too.
  if (EVP_PKEY_eq(leaf_key.get(), key.get()) != 1) {
    return {{}, Error::New("crypto: private key does not match public key")};
  }
  KeyPair pair;
  pair.Certificate = std::move(chain);
  if (EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA) {
    // This reference leads to an RSA object tied to `key`, which other holders of `key` can reach
    // as well. Duplicating it gives the record separate numbers, so wiping them leaves the others
    // working; `shared` drops its reference at the end of the block.
    std::unique_ptr<RSA, decltype(&RSA_free)> shared(EVP_PKEY_get1_RSA(key.get()), &RSA_free);
    RSA* copy = shared ? RSAPrivateKey_dup(shared.get()) : nullptr;
    if (copy == nullptr) return {{}, Error::New(OpenSSLError("crypto: copying an RSA key"))};
    pair.RSAPrivateKey = std::shared_ptr<RSA>(copy, &RSA_free);
  }
  // Moved last, because the steps above still read `key`.
  pair.PrivateKey = std::move(key);
  return {std::move(pair), {}};
}

Result<KeyPair> X509KeyPair(std::string_view cert_pem, std::string_view key_pem) {
  // Certificates are read first, so when both texts are bad the certificate error is the one
  // reported.
  auto [chain, chain_err] = CertificatesFromPEM(cert_pem);
  if (chain_err) return {{}, chain_err};
  auto [key, key_err] = PrivateKeyFromPEM(key_pem);
  if (key_err) return {{}, key_err};
  return NewKeyPair(std::move(chain), std::move(key));
}

}  // namespace peldor::base::crypto
