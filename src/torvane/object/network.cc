/*
 * Builds the backing record that connects an ethernet card to each kind of network, and sends the
 * change and query requests of port groups and switches. The backing methods read what they need
 * with ObjectName or Properties, stop at the first error, and move the values into a concrete
 * record that Backing turns into the shared base holder. The request methods are single calls of
 * Plain, told apart by the method record and by how the reply is converted.
 */
#include "torvane/object/network.h"

#include <memory>
#include <utility>

#include "base/reflect/type.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// How messages name a network: its inventory path, else its reference.
std::string DisplayText(const Common& w) {
  return w.InventoryPath.empty() ? w.Reference().String() : w.InventoryPath;
}

// The record moves to the heap under shared ownership and is held as its base type, so one return
// type serves every kind of network. Readers get the concrete record back with types::PartOf.
template <class T>
types::BaseVirtualDeviceBackingInfo Backing(T backing) {
  return types::Held<types::BaseVirtualDeviceBackingInfo>(std::make_shared<T>(std::move(backing)));
}

// The record type a holder holds, whether by value or by reference.
const base::reflect::Type* HeldRecordType(const base::reflect::Interface& held) {
  // An empty holder has a null type, so the null check must come before the kind is read. A holder
  // of T* and a holder of T both give T; an empty one gives null, which equals no record type.
  const base::reflect::Type* t = held.type();
  return t != nullptr && t->kind == base::reflect::Kind::kPtr ? t->elem : t;
}

}  // namespace

base::Result<types::BaseVirtualDeviceBackingInfo> Network::EthernetCardBackingInfo(
    const base::Context& ctx) const {
  auto [name, err] = ObjectName(ctx);
  if (err) return {{}, err};
  // Only the device name is filled in; the backing's optional network reference stays unset.
  types::VirtualEthernetCardNetworkBackingInfo backing;
  backing.DeviceName = std::move(name);
  return {Backing(std::move(backing)), {}};
}

base::Result<types::OpaqueNetworkSummary> OpaqueNetwork::Summary(const base::Context& ctx) const {
  dal25::mo::OpaqueNetwork network;
  if (base::Error err = Properties(ctx, r, {"summary"}, &network)) return {{}, err};
  const base::reflect::Interface& summary = network.Summary;
  // The comparison is exact, so a summary of a base or derived type is refused. Passing it is also
  // what allows PartOf to be dereferenced on the next line.
  if (HeldRecordType(summary) == base::reflect::TypeOf<types::OpaqueNetworkSummary>()) {
    return {*types::PartOf<types::OpaqueNetworkSummary>(summary), {}};
  }
  // The nil check guards the call on type(), which an empty holder cannot answer.
  const std::string kind = summary.IsNil() ? "<nil>" : summary.type()->String();
  return {{}, base::Error::New(String() + " unsupported network summary type: " + kind)};
}

base::Result<types::BaseVirtualDeviceBackingInfo> OpaqueNetwork::EthernetCardBackingInfo(
    const base::Context& ctx) const {
  auto [summary, err] = Summary(ctx);
  if (err) return {{}, err};
  types::VirtualEthernetCardOpaqueNetworkBackingInfo backing;
  backing.OpaqueNetworkId = std::move(summary.OpaqueNetworkId);
  backing.OpaqueNetworkType = std::move(summary.OpaqueNetworkType);
  return {Backing(std::move(backing)), {}};
}

base::Result<types::BaseVirtualDeviceBackingInfo>
DistributedVirtualPortgroup::EthernetCardBackingInfo(const base::Context& ctx) const {
  static constexpr std::string_view kSwitchPath = "config.distributedVirtualSwitch";
  dal25::mo::DistributedVirtualPortgroup pg;
  if (base::Error err = Properties(ctx, r, {"key", std::string(kSwitchPath)}, &pg)) {
    return {{}, err};
  }
  // A switch that the server leaves out is no error of the read itself: it succeeds with the field
  // empty, so this must be checked before the dereference below.
  if (!pg.Config.DistributedVirtualSwitch) {
    return {{},
            base::Error::New("failed to create EthernetCardBackingInfo for " + DisplayText(*this) +
                             ": System.Read privilege required for " + std::string(kSwitchPath))};
  }
  dal25::mo::DistributedVirtualSwitch dvs;
  // The uuid belongs to the switch object, so this second read is aimed at the switch's reference
  // and not at the port group's own.
  if (base::Error err = Properties(ctx, *pg.Config.DistributedVirtualSwitch, {"uuid"}, &dvs)) {
    return {{}, err};
  }
  types::VirtualEthernetCardDistributedVirtualPortBackingInfo backing;
  backing.Port.SwitchUuid = std::move(dvs.Uuid);
  backing.Port.PortgroupKey = std::move(pg.Key);
  return {Backing(std::move(backing)), {}};
}

base::Result<Task> DistributedVirtualPortgroup::Reconfigure(
    const base::Context& ctx, const types::DVPortgroupConfigSpec& spec) const {
  return Plain<methods::ReconfigureDVPortgroup_Task, AsTask>(ctx, *this, spec);
}

base::Result<types::BaseVirtualDeviceBackingInfo> DistributedVirtualSwitch::EthernetCardBackingInfo(
    const base::Context&) const {
  // The kind comes from the reference, so a derived switch kind reports its own name through this
  // inherited method.
  return {{},
          base::Error::New("type " + r.Type + " (" + DisplayText(*this) +
                           ") cannot be used for EthernetCardBackingInfo")};
}

base::Result<Task> DistributedVirtualSwitch::Reconfigure(
    const base::Context& ctx, const types::BaseDVSConfigSpec& spec) const {
  return Plain<methods::ReconfigureDvs_Task, AsTask>(ctx, *this, spec);
}

base::Result<Task> DistributedVirtualSwitch::AddPortgroup(
    const base::Context& ctx, const std::vector<types::DVPortgroupConfigSpec>& spec) const {
  return Plain<methods::AddDVPortgroup_Task, AsTask>(ctx, *this, spec);
}

base::Result<std::vector<types::DistributedVirtualPort>> DistributedVirtualSwitch::FetchDVPorts(
    const base::Context& ctx,
    const std::optional<types::DistributedVirtualSwitchPortCriteria>& criteria) const {
  // With Absent::kSuccess a reply that carries no ports is a success with an empty list.
  return Plain<methods::FetchDVPorts, AsValue, methods::Absent::kSuccess>(ctx, *this, criteria);
}

base::Result<Task> DistributedVirtualSwitch::ReconfigureDVPort(
    const base::Context& ctx, const std::vector<types::DVPortConfigSpec>& port) const {
  return Plain<methods::ReconfigureDVPort_Task, AsTask>(ctx, *this, port);
}

}  // namespace peldor::torvane::object
