// An environment variable's value, "" when it is not set.
#pragma once

#include <cstdlib>
#include <string>

namespace peldor {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace peldor
