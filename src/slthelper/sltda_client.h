// The client of the management server's discovery agent (agent platform only). The agent,
// reached through the platform's gateway (GW_BASE_URL), holds the registration of the management
// server this deployment serves (SLT_ID) and hands out its endpoint, its trusted roots and
// tokens. Every request goes over plain HTTP with basic authentication: the user "peldor-agent"
// and the session id AGENT_SESSION_ID as password.
//
// Built once at start-up, then never changed: every operation may run from any thread at once.
// Tokens and the session id are secrets: never logged, never in an error text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/openapi/runtime.h"
#include "base/sync/context.h"
#include "sltdiscoveryagent/client/slt_discovery_agent_client.h"
#include "sltdiscoveryagent/models/saltrim.h"
#include "slthelper/config.h"

namespace peldor::slthelper {

// Every call to the agent ends within this time, on its own deadline.
inline constexpr base::Duration sltdaCallDeadline = std::chrono::seconds(60);

// The parts of the generated client the service calls.
using sltdaRegisteredSaltrims = sltdiscoveryagent::client::registered_saltrims::ClientService;
using sltdaQbxiHosts = sltdiscoveryagent::client::q_b_x_hosts::ClientService;

struct sltdaClient {
  // The management server's registration id, the "id" of every call.
  std::string sltId;
  base::openapi::AuthInfoWriter authInfo;
  std::shared_ptr<sltdaRegisteredSaltrims> registeredSaltrimsClient;
  std::shared_ptr<sltdaQbxiHosts> qbxiHosts;
  // Put into every call.
  std::shared_ptr<base::http::Client> httpClient;
  // The registration, fetched once at construction; endpointUrl and hostnameOrIp are present.
  sltdiscoveryagent::models::Saltrim sltInfo;
  // The wait between two attempts of a retried call, measured on `clock`.
  base::Duration apiRetryInterval{};
  base::Clock* clock = &base::SystemClock();

  // The management server's trusted roots as the agent sent them, retried until they arrive;
  // empty when `ctx` ends first. Never an error.
  std::vector<std::string> getTrustedRoots(const base::Context& ctx) const;
  // A SAML token of the management server; an empty role asks for the agent's default one.
  base::Result<std::string> getSltSAMLToken(const base::Context& ctx, std::string_view role) const;
  // A token of the KXQ cloud-services platform.
  base::Result<std::string> getKXQToken(const base::Context& ctx) const;
  // A JWT token for the QBX host the management server knows as `hostName`.
  base::Result<std::string> getQbxiJWTToken(const base::Context& ctx, std::string_view hostName,
                                            std::string_view role) const;

  // One attempt at the registration: none on any failure (logged).
  std::optional<sltdiscoveryagent::models::Saltrim> fetchSLTInfo(const base::Context& ctx) const;
  // fetchSLTInfo until it succeeds; none when `ctx` ends first.
  std::optional<sltdiscoveryagent::models::Saltrim> retryFetchSLTInfo(
      const base::Context& ctx) const;
  // One attempt at the trusted roots: none on any failure.
  std::optional<std::vector<std::string>> fetchSLTTrustedRoots(const base::Context& ctx) const;
  // Runs `attempt` at once and, after each failure, again once `apiRetryInterval` has passed;
  // false (after logging `stopMessage`) when `ctx` ends first.
  bool retry(const base::Context& ctx, const std::function<bool()>& attempt,
             std::string_view stopMessage, std::string_view retryMessage) const;
};

// Reads GW_BASE_URL (only its host and port are used), SLT_ID and AGENT_SESSION_ID, builds the
// transport from the configuration, and fetches the registration, retrying every
// SLTDAAPIRetryIntervalSecs (on `clock`) until it arrives. Fails when a variable is missing,
// when GW_BASE_URL is not a URL with a host, or when `ctx` ends before the registration came.
base::Result<std::shared_ptr<sltdaClient>> newSltdaClient(const base::Context& ctx,
                                                          const Config& config,
                                                          base::Clock& clock = base::SystemClock());

// The factory the inventory's entry builds its client with; replaceable in tests.
extern std::function<base::Result<std::shared_ptr<sltdaClient>>(const base::Context&,
                                                                const Config&)>
    fnNewSltdaClient;
// Builds the generated client on a runtime; replaceable in tests.
extern std::function<std::shared_ptr<sltdiscoveryagent::client::SLTDiscoveryAgent>(
    std::shared_ptr<base::openapi::Runtime>)>
    fnSltdaClient;

// Sets "Authorization" to "Basic " and the base64 of "<user>:<password>".
base::openapi::AuthInfoWriter basicAuth(std::string_view user, std::string_view password);

}  // namespace peldor::slthelper
