/*
 * Builds the OpenSSL certificate store for a settings snapshot and hands out shared ownership of
 * it. For picks the source by the snapshot's roots mode, sets the chain-checking flags and keeps
 * the result until a call brings another snapshot. All of it, building included, runs under one
 * mutex, so callers that arrive together with the same new snapshot wait for a single build.
 */
#include "base/http/client/trust_store.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <string>
#include <string_view>

#include "base/strings/strings.h"

namespace peldor::base::http::transfer {
namespace {

std::shared_ptr<X509_STORE> Owned(X509_STORE* store) {
  return std::shared_ptr<X509_STORE>(store, X509_STORE_free);
}

std::shared_ptr<X509_STORE> FromPem(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference, so the one read here is released at once.
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  // The loop ends when a PEM read fails, which the plain end of the text causes too; the error
  // left in the thread's queue could mislead later OpenSSL calls.
  ERR_clear_error();
  BIO_free(bio);
  return Owned(store);
}

// libcurl's built-in bundle and directory, for what the environment leaves unset.
void FillBuiltIn(SystemRootsEnvironment& roots) {
  CURL* easy = curl_easy_init();
  char* file = nullptr;
  char* dir = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CAINFO, &file);
  curl_easy_getinfo(easy, CURLINFO_CAPATH, &dir);
  // Both strings belong to the easy handle, so they are copied before the cleanup below.
  if (roots.cert_file.empty() && file != nullptr) roots.cert_file = file;
  if (roots.cert_dir.empty() && dir != nullptr) roots.cert_dir = dir;
  curl_easy_cleanup(easy);
}

// A bundle or directory that cannot be read adds nothing, as with Go.
std::shared_ptr<X509_STORE> FromSystem(SystemRootsEnvironment roots) {
  FillBuiltIn(roots);
  X509_STORE* store = X509_STORE_new();
  if (!roots.cert_file.empty()) X509_STORE_load_file(store, roots.cert_file.c_str());
  for (std::string_view dir : strings::Split(roots.cert_dir, ":")) {
    if (!dir.empty()) X509_STORE_load_path(store, std::string(dir).c_str());
  }
  ERR_clear_error();
  return Owned(store);
}

}  // namespace

std::shared_ptr<X509_STORE> TrustStores::For(const std::shared_ptr<const ClientTlsConfig>& tls) {
  std::lock_guard lock(mu_);
  // Snapshots are compared by address, not by content: an equal copy in a new object is built
  // again.
  if (built_for_ == tls && store_) return store_;
  switch (tls->roots) {
    case RootsMode::kPem:
      store_ = FromPem(tls->roots_pem);
      break;
    case RootsMode::kSystem:
      store_ = FromSystem(system_);
      break;
    case RootsMode::kNone:
      store_ = Owned(X509_STORE_new());
      break;
  }
  X509_STORE_set_flags(store_.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  built_for_ = tls;
  return store_;
}

}  // namespace peldor::base::http::transfer
