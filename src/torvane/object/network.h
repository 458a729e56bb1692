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

inline constexpr auto NewNetwork = &New<Network>;
inline constexpr auto NewOpaqueNetwork = &New<OpaqueNetwork>;
inline constexpr auto NewDistributedVirtualPortgroup = &New<DistributedVirtualPortgroup>;
inline constexpr auto NewDistributedVirtualSwitch = &New<DistributedVirtualSwitch>;

}  // namespace peldor::torvane::object
