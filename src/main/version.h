// The service's name and version as the banner and the help text show them.
#pragma once

#include <string_view>

namespace peldor {

inline constexpr std::string_view kServiceName = "Peldor Service";
inline constexpr std::string_view kVersion = PELDOR_VERSION;

}  // namespace peldor
