// The health states the health monitor reports.
#pragma once

#include <string>
#include <string_view>

namespace peldor::pcommon {

using HealthStatus = std::string;

inline constexpr std::string_view HealthStatus_HEALTHY = "HealthStatus_HEALTHY";
inline constexpr std::string_view HealthStatus_UNHEALTHY = "HealthStatus_UNHEALTHY";

}  // namespace peldor::pcommon
