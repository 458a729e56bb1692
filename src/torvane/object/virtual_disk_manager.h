// The wrapper of the service's virtual-disk manager, made from the client alone: its reference is
// VirtualDiskManager of the client's service content (empty when the content names none).
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct VirtualDiskManager : Common {
  using Common::Common;
};

inline VirtualDiskManager NewVirtualDiskManager(std::shared_ptr<dal25::Client> c) {
  types::ManagedObjectReference r =
      c->ServiceContent.VirtualDiskManager.value_or(types::ManagedObjectReference{});
  return VirtualDiskManager(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
