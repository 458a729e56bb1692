// The client of the management server's discovery agent: its five operation groups over one
// runtime. Every operation may be called from any thread at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/client/liveness/liveness_client.h"
#include "sltdiscoveryagent/client/q_b_x_hosts/q_b_x_hosts_client.h"
#include "sltdiscoveryagent/client/readiness/readiness_client.h"
#include "sltdiscoveryagent/client/registered_saltrims/registered_saltrims_client.h"
#include "sltdiscoveryagent/client/saltrim/saltrim_client.h"

namespace peldor::sltdiscoveryagent::client {

inline constexpr std::string_view DefaultHost = "localhost";
inline constexpr std::string_view DefaultBasePath = "/agents/slt-discovery-agent/api/v1";
// {"http"}
const std::vector<std::string>& DefaultSchemes();

// Where a client made by NewHTTPClientWithConfig sends its requests.
struct TransportConfig {
  std::string Host;
  std::string BasePath;
  std::vector<std::string> Schemes;
};

struct SLTDiscoveryAgent {
  std::shared_ptr<q_b_x_hosts::ClientService> QbxHosts;
  std::shared_ptr<liveness::ClientService> Liveness;
  std::shared_ptr<readiness::ClientService> Readiness;
  std::shared_ptr<registered_saltrims::ClientService> RegisteredSaltrims;
  std::shared_ptr<saltrim::ClientService> Saltrim;
  // The runtime the groups were made on.
  std::shared_ptr<base::openapi::Runtime> Transport;
};

// The five groups on `transport`.
std::shared_ptr<SLTDiscoveryAgent> New(std::shared_ptr<base::openapi::Runtime> transport);

// A client on a new runtime for the configuration's host, base path and schemes; without a
// configuration, DefaultHost, DefaultBasePath and DefaultSchemes.
std::shared_ptr<SLTDiscoveryAgent> NewHTTPClientWithConfig(
    const std::optional<TransportConfig>& config);

// A client with the defaults, made on first use. The service builds its own client instead.
const SLTDiscoveryAgent& Default();

}  // namespace peldor::sltdiscoveryagent::client
