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

inline constexpr auto NewResourcePool = &New<ResourcePool>;
inline constexpr auto NewVirtualApp = &New<VirtualApp>;

}  // namespace peldor::torvane::object
