// Whether the process runs inside the management server's appliance, and the probe of one
// feature switch through the appliance's feature-state module.
//
// The file and program paths are the appliance's own; start-up hands them, as they are, to
// whatever asks, and tests hand in fixtures where they call. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "util/constants.h"

namespace peldor::util {

// The build-info file whose "NIMBRA_NAME" line names the appliance.
inline constexpr std::string_view kBuildInfoFile = "/etc/tuvora/.buildInfo";
// The interpreter that runs the feature-switch probe.
inline constexpr std::string_view kFssInterpreter = "/usr/bin/python";

struct ApplianceSettings {
  std::string buildInfoPath = std::string(kBuildInfoFile);
  std::string interpreter = std::string(kFssInterpreter);
  // The probe is killed when it runs longer.
  base::Duration cmdTimeout = util::cmdTimeout;
};

// True when the build-info file holds the line "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance"
// (IsKeyValuePairPresent). A missing file gives false and no error; an unreadable one an error.
base::Result<bool> IsAppliance(const ApplianceSettings& settings);

// The probe text run by the interpreter for switch `name`: it asks the feature-state module's
// function "get<name>" and prints its answer without a line end.
std::string FssProbeText(std::string_view name);

// The state of feature switch `name`. Outside the appliance: false, with IsAppliance's error if
// any, and nothing is run. Inside: the interpreter runs with "-c" and FssProbeText(name), in
// this process's environment with PYTHONPATH set to the value of TUVORA_PYTHON_PATH (empty when
// unset), and is killed at cmdTimeout. Its output, untrimmed, must be a boolean in the forms
// "1", "t", "T", "TRUE", "true", "True" or "0", "f", "F", "FALSE", "false", "False"; anything
// else, a failure to run, a non-zero exit or the deadline gives false and an error.
base::Result<bool> CheckIfFSSEnabled(const ApplianceSettings& settings, std::string_view name);

}  // namespace peldor::util
