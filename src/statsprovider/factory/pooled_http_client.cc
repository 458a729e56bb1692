/*
 * Turns a small set of limits and a list of PEM roots into a pooled HTTP client. The host variant
 * first derives its idle limit from the process's open-file limit and then goes through the same
 * builder as the other kinds. Bad roots or missing settings come back as errors, while an idle
 * limit of zero throws.
 */
#include "statsprovider/factory/pooled_http_client.h"

#include <limits>
#include <utility>

#include "base/errors/panic.h"
#include "base/http/client/client_tls.h"
#include "plogger/field.h"
#include "statsprovider/factory/logger.h"

namespace peldor::statsprovider::factory {

int qbxMaxIdleConns(std::uint64_t openFileLimit) {
  // Split so that an unlimited limit (all bits set) does not overflow.
  const std::uint64_t idle = openFileLimit / 100 * 65 + openFileLimit % 100 * 65 / 100;
  constexpr auto kMaxInt = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  return static_cast<int>(idle < kMaxInt ? idle : kMaxInt);
}

base::Result<std::shared_ptr<base::http::Client>> newCustomNetworkLayerPooledHTTPClient(
    const httpClientConfig* settings, const std::vector<std::string>& trustedRootCAs) {
  if (settings == nullptr) return {nullptr, base::Error::New("empty http config")};

  base::http::ClientTlsConfig tls;
  if (!trustedRootCAs.empty()) {
    tls.roots = base::http::RootsMode::kPem;
    for (const std::string& pem : trustedRootCAs) {
      if (!base::http::HasPemCertificate(pem)) {
        return {nullptr, base::Error::New("invalid trusted root CA")};
      }
      // The newline keeps the end marker of one certificate apart from the begin marker of the
      // next when an entry doesn't end in one.
      tls.roots_pem.append(pem).push_back('\n');
    }
  }

  // This comes after the roots are checked, so settings that are wrong in both ways report the
  // invalid root.
  if (settings->maxIdleConns == 0) throw base::Panic("MaxIdleConns is zero in statsprovider");
  base::http::ClientConfig config;
  config.max_idle_conns = settings->maxIdleConns;
  config.max_idle_conns_per_host = settings->maxIdleConnsPerHost;
  config.max_conns_per_host = settings->maxConnsPerHost;
  config.idle_conn_timeout = settings->idleConnTimeout;
  config.timeout = settings->timeout;
  config.connect_timeout = std::chrono::seconds(30);
  config.tcp_keepalive = std::chrono::seconds(30);
  config.tls_handshake_timeout = std::chrono::seconds(10);
  config.max_redirects = 10;
  config.proxy_from_environment = true;
  config.tls = std::make_shared<base::http::ClientTls>(std::move(tls));

  Loggers().Logger().Info("MaxIdleConnections for stats provider",
                          plogger::Int("MaxIdleConns", settings->maxIdleConns));
  return {base::http::NewClient(std::move(config)), {}};
}

base::Result<std::shared_ptr<base::http::Client>> newQbxHTTPClient(
    const std::vector<std::string>& trustedRootCAs,
    const std::function<std::uint64_t()>& openFileLimit) {
  const httpClientConfig settings{
      .maxIdleConns = qbxMaxIdleConns(openFileLimit()),
      .maxIdleConnsPerHost = 1,
      .maxConnsPerHost = maxQbxConnsPerHost,
      .idleConnTimeout = idleQbxConnectionTimeout,
      .timeout = qbxRequestTimeout,
  };
  return newCustomNetworkLayerPooledHTTPClient(&settings, trustedRootCAs);
}

}  // namespace peldor::statsprovider::factory
