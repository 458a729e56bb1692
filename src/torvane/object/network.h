// The wrappers of networks: standard ("Network") and opaque ("OpaqueNetwork") networks,
// distributed port groups ("DistributedVirtualPortgroup"), distributed switches
// ("DistributedVirtualSwitch") and the product's own switch kind
// ("TuvoraDistributedVirtualSwitch"), which offers every operation of DistributedVirtualSwitch
// on its own reference and is made around one (it has no constructor of its own).
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Network : Common {
  using Common::Common;
};

struct OpaqueNetwork : Common {
  using Common::Common;
};

struct DistributedVirtualPortgroup : Common {
  using Common::Common;
};

struct DistributedVirtualSwitch : Common {
  using Common::Common;
};

struct TuvoraDistributedVirtualSwitch : DistributedVirtualSwitch {
  TuvoraDistributedVirtualSwitch() = default;
  explicit TuvoraDistributedVirtualSwitch(DistributedVirtualSwitch dvs)
      : DistributedVirtualSwitch(std::move(dvs)) {}
};

inline Network NewNetwork(std::shared_ptr<dal25::Client> c, types::ManagedObjectReference r) {
  return Network(std::move(c), std::move(r));
}
inline OpaqueNetwork NewOpaqueNetwork(std::shared_ptr<dal25::Client> c,
                                      types::ManagedObjectReference r) {
  return OpaqueNetwork(std::move(c), std::move(r));
}
inline DistributedVirtualPortgroup NewDistributedVirtualPortgroup(std::shared_ptr<dal25::Client> c,
                                                                  types::ManagedObjectReference r) {
  return DistributedVirtualPortgroup(std::move(c), std::move(r));
}
inline DistributedVirtualSwitch NewDistributedVirtualSwitch(std::shared_ptr<dal25::Client> c,
                                                            types::ManagedObjectReference r) {
  return DistributedVirtualSwitch(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
