// The configuration service: reads and sets the process logger's level in the API's names
// (dwix/util/log_levels.h). Setting takes effect at once for every package's logger.
#pragma once

#include "dwixgen/peldor/configuration.h"

namespace peldor::dwixgen::peldor::impl {

inline constexpr std::string_view kConfigurationGetFailed =
    "com.tuvora.peldor.configuration_get_failed";
inline constexpr std::string_view kConfigurationUpdateFailed =
    "com.tuvora.peldor.configuration_update_failed";
inline constexpr std::string_view kLogLevelInvalid = "com.tuvora.peldor.log_level_invalid";

class ConfigurationImpl final : public ConfigurationProvider {
 public:
  base::Result<ConfigurationInfo> Get(const dwixruntime::core::ExecutionContextPtr& ctx) override;
  // An absent level changes nothing; "NONE" and names outside the API's are refused.
  base::Error Update(const ConfigurationUpdateSpec& updateSpec,
                     const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

}  // namespace peldor::dwixgen::peldor::impl
