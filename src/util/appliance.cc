/*
 * Tells whether the process runs in the appliance and, if so, reads one feature switch by running
 * a short Python program in a child process. CheckIfFSSEnabled asks IsAppliance first, then passes
 * the probe text and a prepared environment to RunWithDeadline and parses the output as a boolean.
 */
#include "util/appliance.h"

#include <fmt/core.h>

#include <cstdlib>
#include <vector>

#include "base/gofmt/strconv.h"
#include "util/file_grep.h"
#include "util/run_with_deadline.h"

extern char** environ;

namespace peldor::util {
namespace {

// The child's environment: this process's, with PYTHONPATH replaced by our entry.
std::vector<std::string> ProbeEnvironment() {
  // The inherited entry is dropped, not just followed by ours, because with two entries of one
  // name it is not defined which one the child sees.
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

base::Result<bool> IsAppliance(const ApplianceSettings& settings) {
  return IsKeyValuePairPresent(settings.buildInfoPath, "NIMBRA_NAME", ":",
                               "Tuvora-Saltrim-Server-Appliance");
}

std::string FssProbeText(std::string_view name) {
  // For "X" the program looks up "getX"; hasattr comes first, so a module without that function
  // prints False instead of raising.
  return fmt::format(
      "import featureState as f;f.init(False);n=\"get{}\";print(hasattr(f, n) and getattr(f, "
      "n)(), end = '')",
      name);
}

base::Result<bool> CheckIfFSSEnabled(const ApplianceSettings& settings, std::string_view name) {
  auto [inside, err] = IsAppliance(settings);
  // Being outside is not an error: `err` is then empty and the result is a plain false.
  if (!inside || err) return {false, err};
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
