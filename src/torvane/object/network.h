// The wrappers of networks: standard ("Network") and opaque ("OpaqueNetwork") networks,
// distributed port groups ("DistributedVirtualPortgroup"), distributed switches
// ("DistributedVirtualSwitch") and the product's own switch kind
// ("TuvoraDistributedVirtualSwitch"), which offers every operation of DistributedVirtualSwitch
// on its own reference and is made around one (it has no constructor of its own).
//
// Each kind tells which backing connects a machine's ethernet card to it. Messages name a
// network by its display text: the inventory path when the wrapper has one, else the reference
// ("DistributedVirtualPortgroup:dvportgroup-1").
#pragma once

#include <string>
#include <vector>

#include "torvane/dal25/types/inventory_specs.h"
#include "torvane/dal25/types/network_data.h"
#include "torvane/dal25/types/virtual_device_backing.h"
#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Network : Common {
  using Common::Common;

  const std::string& GetInventoryPath() const { return InventoryPath; }
  // A VirtualEthernetCardNetworkBackingInfo whose device name is the network's name (empty when
  // the server reports none).
  base::Result<types::BaseVirtualDeviceBackingInfo> EthernetCardBackingInfo(
      const base::Context& ctx) const;
};

struct OpaqueNetwork : Common {
  using Common::Common;

  const std::string& GetInventoryPath() const { return InventoryPath; }
  // The network's "summary", which must be an OpaqueNetworkSummary: any other kind, or none,
  // fails with "<wrapper> unsupported network summary type: <kind>" ("<nil>" for none).
  base::Result<types::OpaqueNetworkSummary> Summary(const base::Context& ctx) const;
  // A VirtualEthernetCardOpaqueNetworkBackingInfo with the summary's id and type.
  base::Result<types::BaseVirtualDeviceBackingInfo> EthernetCardBackingInfo(
      const base::Context& ctx) const;
};

struct DistributedVirtualPortgroup : Common {
  using Common::Common;

  const std::string& GetInventoryPath() const { return InventoryPath; }
  // A VirtualEthernetCardDistributedVirtualPortBackingInfo on the port group's key and its
  // switch's uuid. A port group whose switch the server does not return (the caller lacks
  // System.Read on it) fails with "failed to create EthernetCardBackingInfo for ...".
  base::Result<types::BaseVirtualDeviceBackingInfo> EthernetCardBackingInfo(
      const base::Context& ctx) const;
  // ReconfigureDVPortgroup_Task.
  base::Result<Task> Reconfigure(const base::Context& ctx,
                                 const types::DVPortgroupConfigSpec& spec) const;
};

struct DistributedVirtualSwitch : Common {
  using Common::Common;

  const std::string& GetInventoryPath() const { return InventoryPath; }
  // A switch is no backing: always "type <kind> (<display text>) cannot be used for
  // EthernetCardBackingInfo", with no request.
  base::Result<types::BaseVirtualDeviceBackingInfo> EthernetCardBackingInfo(
      const base::Context& ctx) const;
  // ReconfigureDvs_Task with any switch configuration spec.
  base::Result<Task> Reconfigure(const base::Context& ctx,
                                 const types::BaseDVSConfigSpec& spec) const;
  // AddDVPortgroup_Task.
  base::Result<Task> AddPortgroup(const base::Context& ctx,
                                  const std::vector<types::DVPortgroupConfigSpec>& spec) const;
  // The ports that match `criteria` (all of them without).
  base::Result<std::vector<types::DistributedVirtualPort>> FetchDVPorts(
      const base::Context& ctx,
      const std::optional<types::DistributedVirtualSwitchPortCriteria>& criteria) const;
  // ReconfigureDVPort_Task.
  base::Result<Task> ReconfigureDVPort(const base::Context& ctx,
                                       const std::vector<types::DVPortConfigSpec>& port) const;
};

struct TuvoraDistributedVirtualSwitch : DistributedVirtualSwitch {
  TuvoraDistributedVirtualSwitch() = default;
  explicit TuvoraDistributedVirtualSwitch(DistributedVirtualSwitch dvs)
      : DistributedVirtualSwitch(std::move(dvs)) {}

  const std::string& GetInventoryPath() const { return InventoryPath; }
};

inline constexpr auto NewNetwork = &New<Network>;
inline constexpr auto NewOpaqueNetwork = &New<OpaqueNetwork>;
inline constexpr auto NewDistributedVirtualPortgroup = &New<DistributedVirtualPortgroup>;
inline constexpr auto NewDistributedVirtualSwitch = &New<DistributedVirtualSwitch>;

}  // namespace peldor::torvane::object
