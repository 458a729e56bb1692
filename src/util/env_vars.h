// Environment-variable operations. They read and change the process environment, so they are
// meant for start-up, before other threads exist (the C library's environment is not safe to
// change while another thread reads it).
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::util {

// The value of `name`, "" when it is not set.
std::string GetEnvVar(const char* name);

// Every variable whose name begins with `prefix` (case-sensitive), name to value; each entry is
// split at its first "=", so a value may itself hold "=". An empty prefix gives an empty map.
std::map<std::string, std::string> GetEnvVarByPrefix(std::string_view prefix);

// Unsets each name in order; stops at and returns the first failure.
base::Error UnsetEnvVariables(std::span<const std::string> names);

}  // namespace peldor::util
