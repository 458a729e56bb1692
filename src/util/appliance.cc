#include "util/appliance.h"

#include <fmt/core.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/gofmt/strconv.h"
#include "util/file_grep.h"
#include "util/run_with_deadline.h"

extern char** environ;

namespace peldor::util {
namespace {

std::mutex settings_mu;

ApplianceSettings& Settings() {
  static ApplianceSettings settings;
  return settings;
}

// The child's environment: this process's, with PYTHONPATH replaced by our entry.
std::vector<std::string> ProbeEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("PYTHONPATH=")) continue;
    env.emplace_back(entry);
  }
  const char* python_path = std::getenv("TUVORA_PYTHON_PATH");
  env.push_back(fmt::format("PYTHONPATH={}", python_path != nullptr ? python_path : ""));
  return env;
}

}  // namespace

void SetApplianceSettings(ApplianceSettings settings) {
  std::lock_guard lock(settings_mu);
  Settings() = std::move(settings);
}

ApplianceSettings GetApplianceSettings() {
  std::lock_guard lock(settings_mu);
  return Settings();
}

base::Result<bool> IsAppliance() {
  return IsKeyValuePairPresent(GetApplianceSettings().buildInfoPath, "NIMBRA_NAME", ":",
                               "Tuvora-Saltrim-Server-Appliance");
}

std::string FssProbeText(std::string_view name) {
  return fmt::format(
      "import featureState as f;f.init(False);n=\"get{}\";print(hasattr(f, n) and getattr(f, "
      "n)(), end = '')",
      name);
}

base::Result<bool> CheckIfFSSEnabled(std::string_view name) {
  auto [inside, err] = IsAppliance();
  if (!inside || err) return {false, err};
  ApplianceSettings settings = GetApplianceSettings();
  CommandRun run{
      .argv = {settings.interpreter, "-c", FssProbeText(name)},
      .env = ProbeEnvironment(),
      .timeout = settings.cmdTimeout,
  };
  auto [out, run_err] = RunWithDeadline(run);
  if (run_err) return {false, run_err};
  return base::gofmt::ParseBool(out);
}

}  // namespace peldor::util
