// Byte-size units and the deadline of the feature-switch probe, shared by every package.
#pragma once

#include <chrono>
#include <cstdint>

namespace peldor::util {

inline constexpr int64_t KiBi = 1024;
inline constexpr int64_t MiBi = 1024 * KiBi;
inline constexpr int64_t GiBi = 1024 * MiBi;

// The default deadline of the feature-switch probe (see appliance.h, where it is a setting).
inline constexpr std::chrono::seconds cmdTimeout{60};

}  // namespace peldor::util
