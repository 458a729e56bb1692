// The run-time environment the process serves in, from PELDOR_RUNTIME_ENV:
//   empty or white space only: the appliance environment (the stores are local);
//   "OrlakAgentPlatform":      the agent-platform environment;
//   anything else:             a third, cache-only environment.
#pragma once

#include <string>
#include <string_view>

namespace peldor::pcommon {

using RuntimeEnv = std::string;
// The agent platform's provider id (PROVIDER_ID); "onprem" selects the on-premises variant.
using OapProviderID = std::string;
// The agent's context for the observability collector: "gateway" or "saltrim".
using PeldorAgentContext = std::string;

inline constexpr std::string_view RuntimeEnvOAP = "OrlakAgentPlatform";
inline constexpr std::string_view OapProviderOnPrem = "onprem";
inline constexpr std::string_view PeldorAgentContextGateway = "gateway";
inline constexpr std::string_view PeldorAgentContextSaltrim = "saltrim";

// The value of PELDOR_RUNTIME_ENV. The first non-empty value read is remembered and returned
// from then on (safe for concurrent first callers); an empty value is read again each time.
RuntimeEnv GetRuntimeEnv();

// Exactly "OrlakAgentPlatform".
bool IsEnvOAP(std::string_view env);
// Empty after white space is trimmed.
bool IsEnvSLTSA(std::string_view env);
// Exactly "onprem". The on-premises agent variant is IsEnvOAP of the environment together with
// this test of PROVIDER_ID.
bool IsOapApplianceOnPrem(std::string_view provider_id);

}  // namespace peldor::pcommon
