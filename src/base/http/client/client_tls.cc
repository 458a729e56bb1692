#include "base/http/client/client_tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdlib>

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
  ERR_clear_error();
  return found;
}

}  // namespace peldor::base::http
