/*
 * Reads and changes the process environment through the C library, walking environ itself for the
 * prefix search.
 */
#include "util/env_vars.h"

#include <fmt/core.h>

#include <cerrno>
#include <cstdlib>

#include "util/syscall_error.h"

extern char** environ;

namespace peldor::util {

std::string GetEnvVar(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::map<std::string, std::string> GetEnvVarByPrefix(std::string_view prefix) {
  std::map<std::string, std::string> vars;
  if (prefix.empty()) return vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::size_t eq = entry.find('=');
    // Without a "=", eq is npos, so the whole entry becomes the name and the value is empty.
    std::string_view name = entry.substr(0, eq);
    if (!name.starts_with(prefix)) continue;
    std::string_view value = eq == std::string_view::npos ? "" : entry.substr(eq + 1);
    // emplace keeps the first value should a name occur twice in environ.
    vars.emplace(std::string(name), std::string(value));
  }
  return vars;
}

base::Error UnsetEnvVariables(std::span<const std::string> names) {
  for (const std::string& name : names) {
    // Names before the failing one stay unset; nothing is rolled back.
    if (unsetenv(name.c_str()) != 0) return SyscallError(fmt::format("unsetenv {}", name), errno);
  }
  return {};
}

}  // namespace peldor::util
