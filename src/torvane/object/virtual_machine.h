// The wrapper of a virtual machine ("VirtualMachine").
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct VirtualMachine : Common {
  using Common::Common;
};

inline VirtualMachine NewVirtualMachine(std::shared_ptr<dal25::Client> c,
                                        types::ManagedObjectReference r) {
  return VirtualMachine(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
