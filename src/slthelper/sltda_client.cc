/*
 * Creates the client for the discovery agent from environment variables and the configuration.
 * newSltdaClient checks the gateway address and the server id, sets up one HTTP client, and fills
 * in the fields that the calls depend on. It then blocks in retryFetchSLTInfo until the server's
 * record arrives, so a client it returns always has a complete sltInfo. The two function variables
 * are the replaceable steps of this construction.
 */
#include "slthelper/sltda_client.h"

#include <boost/url/parse.hpp>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "base/gofmt/quote.h"
#include "base/json/base64.h"
#include "plogger/field.h"
#include "slthelper/logger.h"

namespace peldor::slthelper {
namespace {

using std::chrono::seconds;

// getenv gives null for an unset variable, which must not reach std::string. Unset and empty thus
// look the same to the checks in newSltdaClient.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Zero and negative values both select the fallback: with a fallback of 20, 0 and -1 give 20 while
// 5 stays 5.
int OrDefault(int value, int fallback) { return value > 0 ? value : fallback; }

// The host and port of the gateway's address; its scheme, path and query are not used.
base::Result<std::string> GatewayHost(const std::string& gwBaseUrl) {
  auto parsed = boost::urls::parse_uri_reference(gwBaseUrl);
  if (!parsed) {
    return {{},
            base::Error::New("parse " + base::gofmt::Quote(gwBaseUrl) + ": " +
                             parsed.error().message())};
  }
  // Parsing alone is not enough, because a URI reference may be relative: the bare word "gateway"
  // parses as a path and has no host.
  if (parsed->encoded_host().empty()) {
    return {{},
            base::Error::New("environment variable GW_BASE_URL names no host: " +
                             base::gofmt::Quote(gwBaseUrl))};
  }
  return {std::string(parsed->encoded_host_and_port()), {}};
}

}  // namespace

std::function<base::Result<std::shared_ptr<sltdaClient>>(const base::Context&, const Config&)>
    fnNewSltdaClient =
        [](const base::Context& ctx, const Config& config) { return newSltdaClient(ctx, config); };

std::function<std::shared_ptr<sltdiscoveryagent::client::SLTDiscoveryAgent>(
    std::shared_ptr<base::openapi::Runtime>)>
    fnSltdaClient = [](std::shared_ptr<base::openapi::Runtime> transport) {
      return sltdiscoveryagent::client::New(std::move(transport));
    };

// Encodes the credentials once; the returned writer sets the same header on each request. User "a"
// with password "b" becomes "a:b" and then "Basic YTpi".
base::openapi::AuthInfoWriter basicAuth(std::string_view user, std::string_view password) {
  std::string credentials = std::string(user) + ":" + std::string(password);
  std::string value = "Basic ";
  base::json::AppendBase64(value, reinterpret_cast<const std::uint8_t*>(credentials.data()),
                           credentials.size());
  return [value = std::move(value)](base::openapi::ClientRequest& request) {
    request.header.Set("Authorization", value);
    return base::Error();
  };
}

// Fails at once on a bad environment, but otherwise returns only when the record has been fetched
// or ctx has ended. The clock is kept by address, so it must outlive the client.
base::Result<std::shared_ptr<sltdaClient>> newSltdaClient(const base::Context& ctx,
                                                          const Config& config,
                                                          base::Clock& clock) {
  const std::string gwBaseUrl = Env("GW_BASE_URL");
  if (gwBaseUrl.empty()) {
    return {nullptr, base::Error::New("environment variable GW_BASE_URL does not exist")};
  }
  auto [host, hostErr] = GatewayHost(gwBaseUrl);
  if (hostErr) return {nullptr, hostErr};
  std::string sltId = Env("SLT_ID");
  if (sltId.empty())
    return {nullptr, base::Error::New("environment variable SLT_ID does not exist")};

  std::shared_ptr<base::openapi::Runtime> runtime =
      base::openapi::New(host, std::string(sltdiscoveryagent::client::DefaultBasePath));

  const SLTDAClientConfig& cfg = config.SLTDAClientCfg;
  const int maxConnsPerHost = OrDefault(cfg.MaxConnsPerHost, 20);
  const int maxIdleConns = OrDefault(cfg.MaxIdleConns, 20);
  const seconds idleConnTimeout(OrDefault(cfg.IdleConnTimeoutSecs, 900));
  const int keepAliveSecs = OrDefault(cfg.KeepAliveSecs, 180);
  base::http::ClientConfig transport;
  transport.max_conns_per_host = maxConnsPerHost;
  transport.max_idle_conns = maxIdleConns;
  transport.idle_conn_timeout = idleConnTimeout;
  transport.connect_timeout = seconds(30);
  transport.tls_handshake_timeout = seconds(10);
  transport.tcp_keepalive = seconds(keepAliveSecs);
  transport.proxy_from_environment = true;
  std::shared_ptr<base::http::Client> httpClient = base::http::NewClient(std::move(transport));
  // The runtime and the client's own field share this one HTTP client, and with it the connection
  // limits. The pointer is copied here because it is moved from further down.
  runtime->Transport = httpClient;

  std::shared_ptr<sltdiscoveryagent::client::SLTDiscoveryAgent> agent = fnSltdaClient(runtime);
  // Measured in seconds, and used as the pause between failed attempts in retry.
  const seconds retryInterval(OrDefault(config.SLTDAAPIRetryIntervalSecs, 30));
  Loggers().Logger().Debug("SLT-discovery agent client configuration: ",
                           plogger::Int("MaxConnsPerHost", maxConnsPerHost),
                           plogger::Int("MaxIdleConns", maxIdleConns),
                           plogger::Duration("IdleConnTimeoutSecs", idleConnTimeout),
                           plogger::Int("keepAliveSecs", keepAliveSecs),
                           plogger::Duration("sltdaAPIRetryInterval", retryInterval));

  auto client = std::make_shared<sltdaClient>();
  client->sltId = std::move(sltId);
  client->authInfo = basicAuth("peldor-agent", Env("AGENT_SESSION_ID"));
  client->registeredSaltrimsClient = agent->RegisteredSaltrims;
  client->qbxiHosts = agent->QbxHosts;
  client->httpClient = std::move(httpClient);
  client->apiRetryInterval = retryInterval;
  client->clock = &clock;
  // Has to come after the assignments above: the fetch uses the id, the credentials, the service
  // client and the HTTP client, and its retry loop needs the interval and the clock.
  std::optional<sltdiscoveryagent::models::Saltrim> info = client->retryFetchSLTInfo(ctx);
  // retry gives up only when the context has ended, so an empty result means that ctx.Err() holds
  // the reason.
  if (!info) return {nullptr, ctx.Err()};
  client->sltInfo = std::move(*info);
  return {client, {}};
}

}  // namespace peldor::slthelper
