// The formats in which the service pushes samples to endpoints: what the push-data-formats
// service lists and what an endpoint's format is checked against.
#pragma once

#include <array>
#include <string_view>

namespace peldor::dwix::util {

inline constexpr std::array<std::string_view, 1> SupportedPushDataFormats{"MORRANT"};

}  // namespace peldor::dwix::util
