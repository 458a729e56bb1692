// Reference, the one value that holds a wrapper of any kind a reference can name (what
// NewReference, Folder::Children, ResourcePool::Owner, FindByIp and FindByDnsName give). Only
// the kinds are named here, so that a kind's own header can return one; wrappers.h holds their
// records and NewReference.
#pragma once

#include <variant>

namespace peldor::torvane::object {

struct Folder;
struct StoragePod;
struct Datacenter;
struct VirtualMachine;
struct VirtualApp;
struct ComputeResource;
struct ClusterComputeResource;
struct HostSystem;
struct Network;
struct OpaqueNetwork;
struct ResourcePool;
struct DistributedVirtualSwitch;
struct TuvoraDistributedVirtualSwitch;
struct DistributedVirtualPortgroup;
struct Datastore;

// A wrapper of one of the kinds NewReference knows.
using Reference =
    std::variant<Folder, StoragePod, Datacenter, VirtualMachine, VirtualApp, ComputeResource,
                 ClusterComputeResource, HostSystem, Network, OpaqueNetwork, ResourcePool,
                 DistributedVirtualSwitch, TuvoraDistributedVirtualSwitch,
                 DistributedVirtualPortgroup, Datastore>;

}  // namespace peldor::torvane::object
