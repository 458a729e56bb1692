// Process-wide feature switches of the appliance. InitFSS fills the table once during start-up,
// before any other thread runs; afterwards it is only read, from any thread. Outside the
// appliance, before InitFSS and whenever a probe fails, every switch is off.
#pragma once

#include <string>
#include <string_view>

#include "util/appliance.h"

namespace peldor::pcommon {

using Fss = std::string;

// Push endpoints and the endpoint links of acquisition specs.
inline constexpr std::string_view PELDOR_SRE_HEALTH = "PELDOR_SRE_HEALTH";
// The DURV providers and their collector.
inline constexpr std::string_view PELDOR_SLTSA_STORAGE_PROVIDERS = "PELDOR_SLTSA_STORAGE_PROVIDERS";

// Replaces the table with the probe's answer (util::CheckIfFSSEnabled, with the appliance's
// paths in `appliance`) for each switch; a probe that fails is logged at error level and leaves
// its switch off.
void InitFSS(const util::ApplianceSettings& appliance);

// The table's value for `name`; false for a name that is not in it.
bool IsFSSEnabled(std::string_view name);

}  // namespace peldor::pcommon
