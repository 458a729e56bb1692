/*
 * Reads the environment variable under a lock until it yields a non-empty value, then answers from
 * memory; the predicates test only the text they are given.
 */
#include "pcommon/runtime_env.h"

#include <cstdlib>
#include <mutex>

#include "base/strings/strings.h"

namespace peldor::pcommon {
namespace {

std::mutex env_mu;
RuntimeEnv remembered_env;

}  // namespace

RuntimeEnv GetRuntimeEnv() {
  std::lock_guard lock(env_mu);
  if (remembered_env.empty()) {
    const char* v = std::getenv("PELDOR_RUNTIME_ENV");
    // An unset variable gives null, which a std::string cannot be assigned from.
    if (v != nullptr) remembered_env = v;
  }
  return remembered_env;
}

bool IsEnvOAP(std::string_view env) { return env == RuntimeEnvOAP; }

bool IsEnvSLTSA(std::string_view env) { return base::strings::TrimSpace(env).empty(); }

bool IsOapApplianceOnPrem(std::string_view provider_id) { return provider_id == OapProviderOnPrem; }

}  // namespace peldor::pcommon
