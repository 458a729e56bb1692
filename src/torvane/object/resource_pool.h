// The wrappers of resource pools ("ResourcePool") and of virtual applications ("VirtualApp"), a
// kind of resource pool that offers every operation of ResourcePool on its own reference except
// UpdateConfig, which it replaces with its own. Destroy (Destroy_Task) is Common's.
//
// What a pool creates comes back as a wrapper with the pool's client and no inventory path;
// tasks are returned as soon as the server has accepted them.
#pragma once

#include <optional>
#include <string>

#include "torvane/dal25/types/inventory_specs.h"
#include "torvane/dal25/types/vm_config.h"
#include "torvane/dal25/types/vm_data.h"
#include "torvane/object/common.h"
#include "torvane/object/reference.h"
#include "torvane/trelv/lease.h"

namespace peldor::torvane::object {

struct ResourcePool : Common {
  using Common::Common;

  // The wrapper of the pool's owner (a compute resource or cluster) as NewReference makes it.
  base::Result<object::Reference> Owner(const base::Context& ctx) const;

  // CreateResourcePool: a child pool.
  base::Result<ResourcePool> Create(const base::Context& ctx, std::string name,
                                    types::ResourceConfigSpec spec) const;
  // `vmFolder` is sent only when given.
  base::Result<VirtualApp> CreateVApp(const base::Context& ctx, std::string name,
                                      types::ResourceConfigSpec resSpec,
                                      types::VAppConfigSpec configSpec,
                                      const Folder* vmFolder) const;
  // The lease through which the appliance's files are sent; `folder` and `host` are sent only
  // when given.
  base::Result<trelv::Lease> ImportVApp(const base::Context& ctx, types::BaseImportSpec spec,
                                        const Folder* folder, const HostSystem* host) const;
  base::Error DestroyChildren(const base::Context& ctx) const;
  // UpdateConfig: `name` is sent only when not empty, `config` only when given. A configuration
  // that names no entity is sent as a copy naming this pool; the caller's record is not changed.
  base::Error UpdateConfig(const base::Context& ctx, std::string name,
                           const std::optional<types::ResourceConfigSpec>& config) const;
};

struct VirtualApp : ResourcePool {
  using ResourcePool::ResourcePool;

  // `host` is sent only when given.
  base::Result<Task> CreateChildVM(const base::Context& ctx, types::VirtualMachineConfigSpec config,
                                   const HostSystem* host) const;
  // UpdateVAppConfig.
  base::Error UpdateConfig(const base::Context& ctx, types::VAppConfigSpec spec) const;
  base::Result<Task> PowerOn(const base::Context& ctx) const;
  base::Result<Task> PowerOff(const base::Context& ctx, bool force) const;
  base::Result<Task> Suspend(const base::Context& ctx) const;
  // CloneVApp_Task into `target` (a resource pool's reference).
  base::Result<Task> Clone(const base::Context& ctx, std::string name,
                           types::ManagedObjectReference target, types::VAppCloneSpec spec) const;
};

inline constexpr auto NewResourcePool = &New<ResourcePool>;
inline constexpr auto NewVirtualApp = &New<VirtualApp>;

}  // namespace peldor::torvane::object
