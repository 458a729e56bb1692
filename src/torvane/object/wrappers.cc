/*
 * Turns a managed-object reference into the wrapper its type string names, and a wrapper back into
 * its reference. A table maps type strings to functions that construct the wrapper and store it in
 * the Reference variant; NewReference picks one by the reference's type, and ReferenceOf visits
 * the variant. A kind without a table entry is refused.
 */
#include "torvane/object/wrappers.h"

#include <functional>
#include <map>

namespace peldor::torvane::object {
namespace {

using Maker =
    std::function<Reference(std::shared_ptr<dal25::Client>, types::ManagedObjectReference)>;

template <class W>
Maker Plain() {
  return [](std::shared_ptr<dal25::Client> c, types::ManagedObjectReference e) {
    return Reference(W(std::move(c), std::move(e)));
  };
}

const std::map<std::string, Maker, std::less<>>& Makers() {
  // Built on the first call and shared afterwards; the language makes that initialisation happen
  // once even when threads race to it.
  static const std::map<std::string, Maker, std::less<>> makers = {
      {"Folder", Plain<Folder>()},
      {"StoragePod", Plain<StoragePod>()},
      {"Datacenter", Plain<Datacenter>()},
      {"VirtualMachine", Plain<VirtualMachine>()},
      {"VirtualApp", Plain<VirtualApp>()},
      {"ComputeResource", Plain<ComputeResource>()},
      {"ClusterComputeResource", Plain<ClusterComputeResource>()},
      {"HostSystem", Plain<HostSystem>()},
      {"Network", Plain<Network>()},
      {"OpaqueNetwork", Plain<OpaqueNetwork>()},
      {"ResourcePool", Plain<ResourcePool>()},
      {"DistributedVirtualSwitch", Plain<DistributedVirtualSwitch>()},
      {"TuvoraDistributedVirtualSwitch",
       [](std::shared_ptr<dal25::Client> c, types::ManagedObjectReference e) {
         // Built from a DistributedVirtualSwitch rather than from client and reference, so Plain
         // does not fit.
         return Reference(
             TuvoraDistributedVirtualSwitch(DistributedVirtualSwitch(std::move(c), std::move(e))));
       }},
      {"DistributedVirtualPortgroup", Plain<DistributedVirtualPortgroup>()},
      {"Datastore", Plain<Datastore>()},
  };
  return makers;
}

}  // namespace

types::ManagedObjectReference ReferenceOf(const Reference& ref) {
  return std::visit([](const auto& w) { return w.Reference(); }, ref);
}

base::Result<Reference> NewReference(std::shared_ptr<dal25::Client> c,
                                     types::ManagedObjectReference e) {
  // The lookup comes before `e` is moved, as the error text still needs its type.
  auto it = Makers().find(e.Type);
  if (it == Makers().end()) return {{}, base::Error::New("Unknown managed entity: " + e.Type)};
  return {it->second(std::move(c), std::move(e)), {}};
}

}  // namespace peldor::torvane::object
