// The wrapper of a host ("HostSystem"): host-level tasks (disconnect, reconnect, maintenance
// mode), the resource pool of the compute resource or cluster that contains the host, and the
// addresses of its management network interfaces. Its manager objects are reached through its
// configuration manager (ConfigManager, whose kind is in host_config_manager.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "torvane/dal25/types/inventory_specs.h"
#include "torvane/object/common.h"
#include "torvane/object/resource_pool.h"

namespace peldor::torvane::object {

struct HostConfigManager;

struct HostSystem : Common {
  using Common::Common;

  // The host's configuration manager (host_config_manager.h): the host's client and reference,
  // with an empty inventory path whatever this wrapper's path is. No request.
  HostConfigManager ConfigManager() const;

  // The resource pool of the host's parent, a compute resource or a cluster; any other parent
  // fails with "unknown host parent type: <kind>", and so does a host without a parent or a
  // parent without a pool, in words of their own.
  base::Result<object::ResourcePool> ResourcePool(const base::Context& ctx) const;

  // The addresses of the host's management interfaces, in their text form: for each net config
  // of the NIC type "management" (exact case), for each candidate in order, for each selected
  // key in order that is the candidate's key, the candidate's address; an empty or unparsable
  // address is passed over. Empty when the host reports no configuration or no virtual-NIC
  // information.
  base::Result<std::vector<std::string>> ManagementIPs(const base::Context& ctx) const;

  base::Result<Task> Disconnect(const base::Context& ctx) const;
  base::Result<Task> Reconnect(const base::Context& ctx,
                               std::optional<types::HostConnectSpec> cnxSpec,
                               std::optional<types::HostSystemReconnectSpec> reconnectSpec) const;
  // `evacuatePoweredOffVms` is always sent, false included.
  base::Result<Task> EnterMaintenanceMode(
      const base::Context& ctx, std::int32_t timeout, bool evacuatePoweredOffVms,
      std::optional<types::HostMaintenanceSpec> maintenanceSpec) const;
  base::Result<Task> ExitMaintenanceMode(const base::Context& ctx, std::int32_t timeout) const;
};

inline constexpr auto NewHostSystem = &New<HostSystem>;

}  // namespace peldor::torvane::object
