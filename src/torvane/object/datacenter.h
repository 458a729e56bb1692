// The wrapper of a datacenter ("Datacenter").
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Datacenter : Common {
  using Common::Common;
};

inline constexpr auto NewDatacenter = &New<Datacenter>;

}  // namespace peldor::torvane::object
