// For the package's tests: a discovery-agent client for a stand-in agent on loopback, built
// without the process environment and without fetching the registration.
#pragma once

#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "slthelper/sltda_client.h"
#include "testing/discovery_agent.h"

namespace peldor::slthelper {

// A client of the agent at `hostPort` (plain HTTP) for the registration "abc", authenticated as
// "peldor-agent" with `sessionId`, retrying every second on `clock`.
inline std::shared_ptr<sltdaClient> sltdaClientFor(const std::string& hostPort, base::Clock& clock,
                                                   const std::string& sessionId = "s3cr3t") {
  auto agentClient =
      sltdiscoveryagent::client::NewHTTPClientWithConfig(sltdiscoveryagent::client::TransportConfig{
          hostPort, std::string(testing::kDiscoveryAgentBasePath), {"http"}});
  auto client = std::make_shared<sltdaClient>();
  client->sltId = "abc";
  client->authInfo = basicAuth("peldor-agent", sessionId);
  client->registeredSaltrimsClient = agentClient->RegisteredSaltrims;
  client->qbxiHosts = agentClient->QbxHosts;
  client->apiRetryInterval = std::chrono::seconds(1);
  client->clock = &clock;
  return client;
}

}  // namespace peldor::slthelper
