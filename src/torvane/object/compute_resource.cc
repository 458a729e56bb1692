/*
 * Reads a compute resource's parts from the server and sends its plain operations. Each reader
 * fills a fresh local record with just the property it names, then moves or copies what it needs
 * into the result, so nothing is kept between calls. Hosts needs a second read for the names,
 * which the other readers do not. The remaining methods pass their arguments to Plain, which
 * returns a task or, for PlaceVm, a value.
 */
#include "torvane/object/compute_resource.h"

#include "base/gofmt/path.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/property/collector.h"

namespace peldor::torvane::object {

namespace methods = dal25::methods;

base::Result<Task> ComputeResource::Reconfigure(const base::Context& ctx,
                                                types::BaseComputeResourceConfigSpec spec,
                                                bool modify) const {
  return Plain<methods::ReconfigureComputeResource_Task, AsTask>(ctx, *this, std::move(spec),
                                                                 modify);
}

base::Result<std::vector<HostSystem>> ComputeResource::Hosts(const base::Context& ctx) const {
  dal25::mo::ComputeResource cr;
  if (base::Error err = Properties(ctx, r, {"host"}, &cr)) return {{}, err};
  std::vector<HostSystem> hosts;
  if (cr.Host.empty()) return {std::move(hosts), {}};
  std::vector<dal25::mo::HostSystem> records;
  // One Retrieve covers all the hosts, so the number of calls made here does not grow with the
  // list. If it fails, no partial list is returned.
  if (base::Error err = property::DefaultCollector(c).Retrieve(ctx, cr.Host, {"name"}, &records)) {
    return {{}, err};
  }
  hosts.reserve(records.size());
  for (const dal25::mo::HostSystem& record : records) {
    // The reference comes from the record's own Self and not from cr.Host by position, so a host
    // and its name stay paired whatever order the records arrive in.
    HostSystem& host = hosts.emplace_back(c, record.Self);
    // Join drops empty elements and cleans the rest: "/dc1/host/cluster1/" with "h1" gives
    // "/dc1/host/cluster1/h1", and "" with "h1" gives "h1".
    host.SetInventoryPath(base::gofmt::path::Join({InventoryPath, record.Name}));
  }
  return {std::move(hosts), {}};
}

base::Result<std::vector<Datastore>> ComputeResource::Datastores(const base::Context& ctx) const {
  dal25::mo::ComputeResource cr;
  if (base::Error err = Properties(ctx, r, {"datastore"}, &cr)) return {{}, err};
  std::vector<Datastore> datastores;
  datastores.reserve(cr.Datastore.size());
  for (types::ManagedObjectReference& ref : cr.Datastore)
    datastores.emplace_back(c, std::move(ref));
  return {std::move(datastores), {}};
}

base::Result<object::ResourcePool> ComputeResource::ResourcePool(const base::Context& ctx) const {
  dal25::mo::ComputeResource cr;
  if (base::Error err = Properties(ctx, r, {"resourcePool"}, &cr)) return {{}, err};
  // The pool must be tested before it is dereferenced below; absence is an error here, whereas
  // Datastores returns an empty list.
  if (!cr.ResourcePool) return {{}, base::Error::New(r.String() + " has no resource pool")};
  return {NewResourcePool(c, std::move(*cr.ResourcePool)), {}};
}

base::Result<types::ClusterConfigInfoEx> ClusterComputeResource::Configuration(
    const base::Context& ctx) const {
  dal25::mo::ClusterComputeResource cluster;
  if (base::Error err = Properties(ctx, r, {"configurationEx"}, &cluster)) return {{}, err};
  // PartOf gives null both for an absent value and for one of another kind, so a single check
  // covers the two. The pointer leads into `cluster`, hence the copy in the return.
  const auto* config = types::PartOf<types::ClusterConfigInfoEx>(cluster.ConfigurationEx);
  if (config == nullptr) {
    return {{},
            base::Error::New(r.String() + " has no cluster configuration (ClusterConfigInfoEx)")};
  }
  return {*config, {}};
}

// In this class's scope ResourcePool names the inherited method, so the parameter's type has to be
// written object::ResourcePool.
base::Result<Task> ClusterComputeResource::AddHost(const base::Context& ctx,
                                                   types::HostConnectSpec spec, bool asConnected,
                                                   const object::ResourcePool* resourcePool) const {
  return Plain<methods::AddHost_Task, AsTask>(ctx, *this, std::move(spec), asConnected,
                                              resourcePool);
}

base::Result<Task> ClusterComputeResource::MoveInto(const base::Context& ctx,
                                                    const std::vector<HostSystem>& hosts) const {
  return Plain<methods::MoveInto_Task, AsTask>(ctx, *this, hosts);
}

base::Result<types::PlacementResult> ClusterComputeResource::PlaceVm(
    const base::Context& ctx, types::PlacementSpec spec) const {
  // The reply itself carries the placement, so unlike AddHost and MoveInto there is no task to
  // wait for.
  return Plain<methods::PlaceVm, AsValue>(ctx, *this, std::move(spec));
}

}  // namespace peldor::torvane::object
