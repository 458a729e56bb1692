// The TLS trust and identity of HTTP clients, kept in one object that several clients may share
// (a client and the clients it derives for other endpoints of the same server): a change made
// through any of them applies to every connection any of them sets up afterwards. Connections
// already open keep the settings they were made with.
//
// Safe to read and change from several threads at once; readers get an immutable snapshot.
#pragma once

#include <openssl/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace peldor::base::http {

enum class RootsMode {
  kSystem,  // the system's trusted authorities (SystemRootsEnvironment)
  kPem,     // only the authorities in `roots_pem`
  kNone,    // none: only a pinned thumbprint can make a peer acceptable
};

// A client certificate and its private key, both PEM.
struct ClientCertificate {
  std::string cert_pem;
  std::string key_pem;
};

struct ClientTlsConfig {
  RootsMode roots = RootsMode::kSystem;
  std::string roots_pem;
  // No verification of the peer at all.
  bool insecure_skip_verify = false;
  std::optional<ClientCertificate> certificate;
};

class ClientTls {
 public:
  explicit ClientTls(ClientTlsConfig config = {})
      : config_(std::make_shared<const ClientTlsConfig>(std::move(config))) {}
  ClientTls(const ClientTls&) = delete;
  ClientTls& operator=(const ClientTls&) = delete;

  // The settings as they are now; later changes make a new snapshot and leave this one alone.
  std::shared_ptr<const ClientTlsConfig> Get() const {
    std::lock_guard lock(mu_);
    return config_;
  }

  // Changes the settings under the lock, so concurrent changes of different members all stay.
  void Update(const std::function<void(ClientTlsConfig&)>& change) {
    std::lock_guard lock(mu_);
    auto next = std::make_shared<ClientTlsConfig>(*config_);
    change(*next);
    config_ = std::move(next);
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<const ClientTlsConfig> config_;
};

// Where the system's trusted authorities are, by Go's rule on Linux: SSL_CERT_FILE names the one
// bundle read instead of the system's, SSL_CERT_DIR the directories (separated by ":") read
// instead of the system's; a variable unset or empty leaves the system's in place. Read once per
// client when it is made.
struct SystemRootsEnvironment {
  std::string cert_file;
  std::string cert_dir;

  static SystemRootsEnvironment Read();
};

// True when `pem` holds at least one certificate that parses.
bool HasPemCertificate(std::string_view pem);

// Makes `certificate` the identity a TLS context offers its peers; false when the certificate or
// its key does not parse, or the key does not fit the certificate.
bool UseClientCertificate(SSL_CTX* ctx, const ClientCertificate& certificate);

// True when `host` is an IPv4 or IPv6 address rather than a name: a peer's certificate is then
// checked against the address.
bool IsIpLiteral(const std::string& host);

}  // namespace peldor::base::http
