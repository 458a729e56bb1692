// The wrappers of a host's network, firewall, service, date-time, account and virtual-NIC
// managers, as the host's configuration manager hands them out (empty inventory path). Each
// operation sends one request of the API method it names on the manager's reference, or reads
// one property of the manager; the virtual-NIC manager's DURV path does more and says so. The
// virtual-NIC manager also holds Host, the host it belongs to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "torvane/dal25/types/host_data.h"
#include "torvane/dal25/types/host_network.h"
#include "torvane/dal25/types/host_services.h"
#include "torvane/dal25/xml/date_time.h"
#include "torvane/object/common.h"
#include "torvane/object/host_system.h"

namespace peldor::torvane::object {

struct HostNetworkSystem : Common {
  using Common::Common;

  base::Error AddPortGroup(const base::Context& ctx, const types::HostPortGroupSpec& portgrp) const;
  base::Result<std::string> AddServiceConsoleVirtualNic(const base::Context& ctx,
                                                        const std::string& portgroup,
                                                        const types::HostVirtualNicSpec& nic) const;
  base::Result<std::string> AddVirtualNic(const base::Context& ctx, const std::string& portgroup,
                                          const types::HostVirtualNicSpec& nic) const;
  // Without a spec the request carries none.
  base::Error AddVirtualSwitch(const base::Context& ctx, const std::string& vswitchName,
                               const std::optional<types::HostVirtualSwitchSpec>& spec) const;
  // Hints for the given devices (all of them when none are given).
  base::Result<std::vector<types::PhysicalNicHintInfo>> QueryNetworkHint(
      const base::Context& ctx, const std::vector<std::string>& device) const;
  base::Error RefreshNetworkSystem(const base::Context& ctx) const;
  base::Error RemovePortGroup(const base::Context& ctx, const std::string& pgName) const;
  base::Error RemoveServiceConsoleVirtualNic(const base::Context& ctx,
                                             const std::string& device) const;
  base::Error RemoveVirtualNic(const base::Context& ctx, const std::string& device) const;
  base::Error RemoveVirtualSwitch(const base::Context& ctx, const std::string& vswitchName) const;
  base::Error RestartServiceConsoleVirtualNic(const base::Context& ctx,
                                              const std::string& device) const;
  base::Error UpdateConsoleIpRouteConfig(const base::Context& ctx,
                                         const types::BaseHostIpRouteConfig& config) const;
  base::Error UpdateDnsConfig(const base::Context& ctx,
                              const types::BaseHostDnsConfig& config) const;
  base::Error UpdateIpRouteConfig(const base::Context& ctx,
                                  const types::BaseHostIpRouteConfig& config) const;
  base::Error UpdateIpRouteTableConfig(const base::Context& ctx,
                                       const types::HostIpRouteTableConfig& config) const;
  base::Result<types::HostNetworkConfigResult> UpdateNetworkConfig(
      const base::Context& ctx, const types::HostNetworkConfig& config,
      const std::string& changeMode) const;
  base::Error UpdatePhysicalNicLinkSpeed(
      const base::Context& ctx, const std::string& device,
      const std::optional<types::PhysicalNicLinkInfo>& linkSpeed) const;
  base::Error UpdatePortGroup(const base::Context& ctx, const std::string& pgName,
                              const types::HostPortGroupSpec& portgrp) const;
  base::Error UpdateServiceConsoleVirtualNic(const base::Context& ctx, const std::string& device,
                                             const types::HostVirtualNicSpec& nic) const;
  base::Error UpdateVirtualNic(const base::Context& ctx, const std::string& device,
                               const types::HostVirtualNicSpec& nic) const;
  // The spec is always sent.
  base::Error UpdateVirtualSwitch(const base::Context& ctx, const std::string& vswitchName,
                                  const types::HostVirtualSwitchSpec& spec) const;
};

struct HostFirewallSystem : Common {
  using Common::Common;

  base::Error DisableRuleset(const base::Context& ctx, const std::string& id) const;
  base::Error EnableRuleset(const base::Context& ctx, const std::string& id) const;
  // RefreshFirewall.
  base::Error Refresh(const base::Context& ctx) const;
  // The manager's "firewallInfo"; none, and no error, when the host reports none.
  base::Result<std::optional<types::HostFirewallInfo>> Info(const base::Context& ctx) const;
};

struct HostServiceSystem : Common {
  using Common::Common;

  // The manager's "serviceInfo.service"; empty when the host reports none.
  base::Result<std::vector<types::HostService>> Service(const base::Context& ctx) const;
  // StartService, StopService, RestartService and UpdateServicePolicy.
  base::Error Start(const base::Context& ctx, const std::string& id) const;
  base::Error Stop(const base::Context& ctx, const std::string& id) const;
  base::Error Restart(const base::Context& ctx, const std::string& id) const;
  base::Error UpdatePolicy(const base::Context& ctx, const std::string& id,
                           const std::string& policy) const;
};

struct HostDateTimeSystem : Common {
  using Common::Common;

  // UpdateDateTimeConfig.
  base::Error UpdateConfig(const base::Context& ctx, const types::HostDateTimeConfig& config) const;
  // UpdateDateTime.
  base::Error Update(const base::Context& ctx, const dal25::xml::DateTime& date) const;
  // QueryDateTime.
  base::Result<dal25::xml::DateTime> Query(const base::Context& ctx) const;
};

struct HostAccountManager : Common {
  using Common::Common;

  // CreateUser, UpdateUser and RemoveUser; the spec is sent as a HostAccountSpec.
  base::Error Create(const base::Context& ctx, const types::HostAccountSpec& user) const;
  base::Error Update(const base::Context& ctx, const types::HostAccountSpec& user) const;
  base::Error Remove(const base::Context& ctx, const std::string& userName) const;
};

struct HostVirtualNicManager : Common {
  HostVirtualNicManager() = default;
  HostVirtualNicManager(std::shared_ptr<dal25::Client> client, types::ManagedObjectReference ref,
                        types::ManagedObjectReference host)
      : Common(client, std::move(ref)), Host(std::move(client), std::move(host)) {}

  // The manager's "info"; an empty record when the host reports none.
  base::Result<types::HostVirtualNicManagerInfo> Info(const base::Context& ctx) const;
  // SelectVnicForNicType and DeselectVnicForNicType. The NIC type "durv" (exact case) is the
  // host's DURV port list instead: the device is added to (or taken from) it through the host's
  // DURV system, and the operation returns once that reconfiguration task has ended. A host
  // without a DURV system gives ErrNotSupported.
  base::Error SelectVnic(const base::Context& ctx, const std::string& nicType,
                         const std::string& device) const;
  base::Error DeselectVnic(const base::Context& ctx, const std::string& nicType,
                           const std::string& device) const;

  // The host, with an empty inventory path.
  HostSystem Host;

 private:
  base::Error selectVnic(const base::Context& ctx, const std::string& nicType,
                         const std::string& device, bool enable) const;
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
