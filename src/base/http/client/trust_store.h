// The certificate store a client's TLS connections verify their peers with: one per settings
// snapshot, built when the first connection made with the snapshot needs it and shared by every
// later one, so that a client holding a thousand connections holds the trusted authorities once,
// not once per connection. Internal to the client.
//
// The store holds what the settings trust: their PEM authorities, the system's (the bundle and
// directories of the environment, else libcurl's built-in ones), or nothing; chains are checked
// as libcurl checks them, trusted certificates first and a trusted intermediate ending a chain.
//
// Safe from any thread; a store handed out stays valid while someone holds it. Connections use
// (and libcurl sets the same checks on) a store on the client loop's thread only.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <utility>

#include "base/http/client/client_tls.h"

namespace peldor::base::http::transfer {

class TrustStores {
 public:
  explicit TrustStores(SystemRootsEnvironment system) : system_(std::move(system)) {}

  std::shared_ptr<X509_STORE> For(const std::shared_ptr<const ClientTlsConfig>& tls);

 private:
  const SystemRootsEnvironment system_;
  std::mutex mu_;
  // The snapshot the store was last built for, held so that its address is not reused.
  std::shared_ptr<const ClientTlsConfig> built_for_;
  std::shared_ptr<X509_STORE> store_;
};

}  // namespace peldor::base::http::transfer
