// The wrappers of compute resources ("ComputeResource") and clusters ("ClusterComputeResource"),
// a kind of compute resource that offers every operation of ComputeResource besides its own.
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct ComputeResource : Common {
  using Common::Common;
};

struct ClusterComputeResource : ComputeResource {
  using ComputeResource::ComputeResource;
};

inline constexpr auto NewComputeResource = &New<ComputeResource>;
inline constexpr auto NewClusterComputeResource = &New<ClusterComputeResource>;

}  // namespace peldor::torvane::object
