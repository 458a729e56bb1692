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

inline ComputeResource NewComputeResource(std::shared_ptr<dal25::Client> c,
                                          types::ManagedObjectReference r) {
  return ComputeResource(std::move(c), std::move(r));
}
inline ClusterComputeResource NewClusterComputeResource(std::shared_ptr<dal25::Client> c,
                                                        types::ManagedObjectReference r) {
  return ClusterComputeResource(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
