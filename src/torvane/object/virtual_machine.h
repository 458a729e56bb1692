// The wrapper of a virtual machine ("VirtualMachine").
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct VirtualMachine : Common {
  using Common::Common;
};

inline constexpr auto NewVirtualMachine = &New<VirtualMachine>;

}  // namespace peldor::torvane::object
