// The wrappers of compute resources ("ComputeResource") and clusters ("ClusterComputeResource"),
// a kind of compute resource that offers every operation of ComputeResource besides its own.
// A compute resource has hosts, datastores and a resource pool; a cluster also has its
// configuration. The tasks are returned as soon as the server has accepted them.
#pragma once

#include <vector>

#include "torvane/dal25/types/compute_data.h"
#include "torvane/dal25/types/inventory_specs.h"
#include "torvane/object/common.h"
#include "torvane/object/datastore.h"
#include "torvane/object/host_system.h"
#include "torvane/object/resource_pool.h"

namespace peldor::torvane::object {

struct ComputeResource : Common {
  using Common::Common;

  // ReconfigureComputeResource_Task with `spec` (a configuration specification of any kind)
  // and `modify`.
  base::Result<Task> Reconfigure(const base::Context& ctx,
                                 types::BaseComputeResourceConfigSpec spec, bool modify) const;

  // The hosts, in the server's order, each with this wrapper's inventory path and its name
  // joined and cleaned as its own path (its bare name when this wrapper has none). Without
  // hosts, no names are read.
  base::Result<std::vector<HostSystem>> Hosts(const base::Context& ctx) const;
  // The datastores, with empty inventory and datacenter paths.
  base::Result<std::vector<Datastore>> Datastores(const base::Context& ctx) const;
  // The root resource pool; a compute resource that reports none fails.
  base::Result<object::ResourcePool> ResourcePool(const base::Context& ctx) const;
};

struct ClusterComputeResource : ComputeResource {
  using ComputeResource::ComputeResource;

  // The cluster's "configurationEx"; an absent one, or one of another kind, fails.
  base::Result<types::ClusterConfigInfoEx> Configuration(const base::Context& ctx) const;
  // AddHost_Task with `spec`, `asConnected` (always sent) and `resourcePool` (not sent when
  // null).
  base::Result<Task> AddHost(const base::Context& ctx, types::HostConnectSpec spec,
                             bool asConnected, const object::ResourcePool* resourcePool) const;
  // MoveInto_Task with the hosts' references in the order given (no element for none).
  base::Result<Task> MoveInto(const base::Context& ctx, const std::vector<HostSystem>& hosts) const;
  // PlaceVm with `spec`: the server's placement.
  base::Result<types::PlacementResult> PlaceVm(const base::Context& ctx,
                                               types::PlacementSpec spec) const;
};

inline constexpr auto NewComputeResource = &New<ComputeResource>;
inline constexpr auto NewClusterComputeResource = &New<ClusterComputeResource>;

}  // namespace peldor::torvane::object
