#include "sltdiscoveryagent/client/slt_discovery_agent_client.h"

#include <utility>

namespace peldor::sltdiscoveryagent::client {

const std::vector<std::string>& DefaultSchemes() {
  static const std::vector<std::string> schemes{"http"};
  return schemes;
}

std::shared_ptr<SLTDiscoveryAgent> New(std::shared_ptr<base::openapi::Runtime> transport) {
  auto agent = std::make_shared<SLTDiscoveryAgent>();
  agent->QbxHosts = q_b_x_hosts::New(transport);
  agent->Liveness = liveness::New(transport);
  agent->Readiness = readiness::New(transport);
  agent->RegisteredSaltrims = registered_saltrims::New(transport);
  agent->Saltrim = saltrim::New(transport);
  agent->Transport = std::move(transport);
  return agent;
}

std::shared_ptr<SLTDiscoveryAgent> NewHTTPClientWithConfig(
    const std::optional<TransportConfig>& config) {
  TransportConfig c = config.value_or(
      TransportConfig{std::string(DefaultHost), std::string(DefaultBasePath), DefaultSchemes()});
  return New(base::openapi::New(std::move(c.Host), std::move(c.BasePath), std::move(c.Schemes)));
}

const SLTDiscoveryAgent& Default() {
  static const std::shared_ptr<SLTDiscoveryAgent> agent = NewHTTPClientWithConfig(std::nullopt);
  return *agent;
}

}  // namespace peldor::sltdiscoveryagent::client
