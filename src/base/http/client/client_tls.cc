/*
 * Helpers for TLS setup that work from their arguments or the process environment and keep no
 * state between calls. The OpenSSL objects they create are released before they return, whether
 * parsing succeeded or not.
 */
#include "base/http/client/client_tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <memory>

namespace peldor::base::http {

SystemRootsEnvironment SystemRootsEnvironment::Read() {
  auto get = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value == nullptr ? "" : value);
  };
  return {get("SSL_CERT_FILE"), get("SSL_CERT_DIR")};
}

bool HasPemCertificate(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  bool found = cert != nullptr;
  X509_free(cert);
  BIO_free(bio);
  // A failed parse leaves entries in this thread's OpenSSL error queue; left there, a later call
  // on the thread could take them for its own failure.
  ERR_clear_error();
  return found;
}

bool UseClientCertificate(SSL_CTX* ctx, const ClientCertificate& certificate) {
  auto bio = [](const std::string& pem) {
    return std::unique_ptr<BIO, decltype(&BIO_free)>(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  };
  auto cert_bio = bio(certificate.cert_pem);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr), X509_free);
  auto key_bio = bio(certificate.key_pem);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  // The certificate goes in first, so that setting the key checks it against that certificate. The
  // context holds its own references, so the local owners still free theirs.
  return cert && key && SSL_CTX_use_certificate(ctx, cert.get()) == 1 &&
         SSL_CTX_use_PrivateKey(ctx, key.get()) == 1;
}

bool IsIpLiteral(const std::string& host) {
  // The parsed address is discarded; 16 bytes hold the larger of the two forms, IPv6.
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace peldor::base::http
