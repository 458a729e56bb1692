// The wrappers of a host's network, firewall, service, date-time, account and virtual-NIC
// managers, as the host's configuration manager hands them out (empty inventory path). The
// virtual-NIC manager also holds Host, the host it belongs to.
#pragma once

#include "torvane/object/common.h"
#include "torvane/object/host_system.h"

namespace peldor::torvane::object {

struct HostNetworkSystem : Common {
  using Common::Common;
};

struct HostFirewallSystem : Common {
  using Common::Common;
};

struct HostServiceSystem : Common {
  using Common::Common;
};

struct HostDateTimeSystem : Common {
  using Common::Common;
};

struct HostAccountManager : Common {
  using Common::Common;
};

struct HostVirtualNicManager : Common {
  HostVirtualNicManager() = default;
  HostVirtualNicManager(std::shared_ptr<dal25::Client> client, types::ManagedObjectReference ref,
                        types::ManagedObjectReference host)
      : Common(client, std::move(ref)), Host(std::move(client), std::move(host)) {}

  // The host, with an empty inventory path.
  HostSystem Host;
};

inline constexpr auto NewHostNetworkSystem = &New<HostNetworkSystem>;
inline constexpr auto NewHostFirewallSystem = &New<HostFirewallSystem>;
inline constexpr auto NewHostServiceSystem = &New<HostServiceSystem>;
inline constexpr auto NewHostDateTimeSystem = &New<HostDateTimeSystem>;
inline constexpr auto NewHostAccountManager = &New<HostAccountManager>;
// The virtual-NIC manager `r` of the host `host`.
inline HostVirtualNicManager NewHostVirtualNicManager(std::shared_ptr<dal25::Client> c,
                                                      types::ManagedObjectReference r,
                                                      types::ManagedObjectReference host) {
  return HostVirtualNicManager(std::move(c), std::move(r), std::move(host));
}

}  // namespace peldor::torvane::object
