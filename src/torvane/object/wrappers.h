// The wrappers of the managed-object kinds that references name, and Reference, the one value
// that holds any of them (what NewReference, FindByIp and FindByDnsName give). Each wrapper is
// its Common part; a storage pod holds a folder, a virtual application a resource pool, and the
// product's distributed switch a distributed switch. Their operations come with the wrappers of
// each kind.
#pragma once

#include <variant>

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Folder : Common {
  using Common::Common;
};
struct Datacenter : Common {
  using Common::Common;
};
struct VirtualMachine : Common {
  using Common::Common;
};
struct ComputeResource : Common {
  using Common::Common;
};
struct ClusterComputeResource : Common {
  using Common::Common;
};
struct HostSystem : Common {
  using Common::Common;
};
struct Network : Common {
  using Common::Common;
};
struct OpaqueNetwork : Common {
  using Common::Common;
};
struct ResourcePool : Common {
  using Common::Common;
};
struct DistributedVirtualSwitch : Common {
  using Common::Common;
};
struct DistributedVirtualPortgroup : Common {
  using Common::Common;
};
struct Datastore : Common {
  using Common::Common;
};

struct StoragePod {
  object::Folder Folder;
  const types::ManagedObjectReference& Reference() const { return Folder.Reference(); }
};
struct VirtualApp {
  object::ResourcePool ResourcePool;
  const types::ManagedObjectReference& Reference() const { return ResourcePool.Reference(); }
};
struct TuvoraDistributedVirtualSwitch {
  object::DistributedVirtualSwitch DistributedVirtualSwitch;
  const types::ManagedObjectReference& Reference() const {
    return DistributedVirtualSwitch.Reference();
  }
};

// A wrapper of one of the kinds NewReference knows.
using Reference =
    std::variant<Folder, StoragePod, Datacenter, VirtualMachine, VirtualApp, ComputeResource,
                 ClusterComputeResource, HostSystem, Network, OpaqueNetwork, ResourcePool,
                 DistributedVirtualSwitch, TuvoraDistributedVirtualSwitch,
                 DistributedVirtualPortgroup, Datastore>;

// The reference of the wrapper held.
types::ManagedObjectReference ReferenceOf(const Reference& ref);

// The wrapper of the reference's kind on `c`, with an empty inventory path; any other kind
// fails with "Unknown managed entity: <kind>".
base::Result<Reference> NewReference(std::shared_ptr<dal25::Client> c,
                                     types::ManagedObjectReference e);

}  // namespace peldor::torvane::object
