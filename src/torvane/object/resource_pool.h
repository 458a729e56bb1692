// The wrappers of resource pools ("ResourcePool") and of virtual applications ("VirtualApp"), a
// kind of resource pool that offers every operation of ResourcePool on its own reference except
// those it replaces with its own.
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct ResourcePool : Common {
  using Common::Common;
};

struct VirtualApp : ResourcePool {
  using ResourcePool::ResourcePool;
};

inline ResourcePool NewResourcePool(std::shared_ptr<dal25::Client> c,
                                    types::ManagedObjectReference r) {
  return ResourcePool(std::move(c), std::move(r));
}
inline VirtualApp NewVirtualApp(std::shared_ptr<dal25::Client> c, types::ManagedObjectReference r) {
  return VirtualApp(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
