// The wrappers of inventory folders ("Folder") and of storage pods ("StoragePod"), a kind of
// folder that offers every operation of Folder on its own reference.
//
// A folder's children and what it creates come back as wrappers with the folder's client and no
// inventory path; tasks are returned as soon as the server has accepted them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "torvane/dal25/types/inventory_specs.h"
#include "torvane/dal25/types/vm_config.h"
#include "torvane/object/common.h"
#include "torvane/object/reference.h"

namespace peldor::torvane::object {

struct StoragePod;

struct Folder : Common {
  using Common::Common;

  // The wrappers of the folder's children ("childEntity"), in the server's order; a child of a
  // kind NewReference does not know is left out. Empty for a folder without children.
  base::Result<std::vector<object::Reference>> Children(const base::Context& ctx) const;

  base::Result<Folder> CreateFolder(const base::Context& ctx, std::string name) const;
  base::Result<StoragePod> CreateStoragePod(const base::Context& ctx, std::string name) const;
  // None, without error, when the server answers without a response.
  base::Result<std::optional<Datacenter>> CreateDatacenter(const base::Context& ctx,
                                                           std::string name) const;
  // CreateClusterEx; none, without error, when the server answers without a response.
  base::Result<std::optional<ClusterComputeResource>> CreateCluster(
      const base::Context& ctx, std::string name, types::ClusterConfigSpecEx spec) const;
  // `compResSpec` (a compute-resource configuration of any kind) is sent only when it holds one.
  base::Result<Task> AddStandaloneHost(const base::Context& ctx, types::HostConnectSpec spec,
                                       bool addConnected,
                                       types::BaseComputeResourceConfigSpec compResSpec) const;
  // `host` is sent only when given.
  base::Result<Task> CreateVM(const base::Context& ctx, types::VirtualMachineConfigSpec config,
                              const ResourcePool& pool, const HostSystem* host) const;
  // RegisterVM_Task of the machine whose configuration file is `path`; `name` is sent only when
  // not empty, `pool` and `host` only when given.
  base::Result<Task> RegisterVM(const base::Context& ctx, std::string path, std::string name,
                                bool asTemplate, const ResourcePool* pool,
                                const HostSystem* host) const;
  base::Result<Task> CreateDVS(const base::Context& ctx, types::DVSCreateSpec spec) const;
  // MoveIntoFolder_Task with the entities in the order given.
  base::Result<Task> MoveInto(const base::Context& ctx,
                              std::vector<types::ManagedObjectReference> list) const;
};

struct StoragePod : Folder {
  using Folder::Folder;
};

inline constexpr auto NewFolder = &New<Folder>;
inline constexpr auto NewStoragePod = &New<StoragePod>;

}  // namespace peldor::torvane::object
