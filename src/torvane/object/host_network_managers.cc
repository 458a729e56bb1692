/*
 * Carries out the network, firewall, service, date, account and virtual-NIC operations of a host.
 * Nearly all of them hand their arguments to Plain, which is told the API method and whether the
 * reply has a value. The Info and Service methods read properties into a local record and move the
 * wanted field out. Accounts are first put into a base-type holder. The virtual-NIC manager
 * chooses between its own API methods and the host's DURV system by NIC type, which is why it
 * needs its Host. Arguments are not checked here, so bad values come back as errors of the call.
 */
#include "torvane/object/host_network_managers.h"

#include <memory>
#include <utility>

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/host_config_manager.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// The API takes the account as its base type, so the record is put behind a holder of that type.
// make_shared copies `user`, so the request does not depend on the caller's object.
types::BaseHostAccountSpec AccountSpec(const types::HostAccountSpec& user) {
  return types::Held<types::BaseHostAccountSpec>(std::make_shared<types::HostAccountSpec>(user));
}

// The NIC type the virtual-NIC manager handles itself, through the host's DURV system.
constexpr std::string_view kDurvNicType = "durv";

}  // namespace

base::Error HostNetworkSystem::AddPortGroup(const base::Context& ctx,
                                            const types::HostPortGroupSpec& portgrp) const {
  // The group's description is the sole argument here, while UpdatePortGroup and RemovePortGroup
  // take a separate name to pick an existing group.
  return Plain<methods::AddPortGroup, AsNone>(ctx, *this, portgrp);
}

base::Result<std::string> HostNetworkSystem::AddServiceConsoleVirtualNic(
    const base::Context& ctx, const std::string& portgroup,
    const types::HostVirtualNicSpec& nic) const {
  // The string in the reply is the result. The service console has its own add, update, remove and
  // restart methods, separate from those for ordinary virtual NICs.
  return Plain<methods::AddServiceConsoleVirtualNic, AsValue>(ctx, *this, portgroup, nic);
}

base::Result<std::string> HostNetworkSystem::AddVirtualNic(
    const base::Context& ctx, const std::string& portgroup,
    const types::HostVirtualNicSpec& nic) const {
  return Plain<methods::AddVirtualNic, AsValue>(ctx, *this, portgroup, nic);
}

base::Error HostNetworkSystem::AddVirtualSwitch(
    const base::Context& ctx, const std::string& vswitchName,
    const std::optional<types::HostVirtualSwitchSpec>& spec) const {
  // An unset spec is passed on as it is; no default switch settings are filled in here.
  return Plain<methods::AddVirtualSwitch, AsNone>(ctx, *this, vswitchName, spec);
}

base::Result<std::vector<types::PhysicalNicHintInfo>> HostNetworkSystem::QueryNetworkHint(
    const base::Context& ctx, const std::vector<std::string>& device) const {
  // A reply without hints is a success with an empty vector. Callers must not take an empty result
  // for a failure, and should look at the error instead.
  return Plain<methods::QueryNetworkHint, AsValue, methods::Absent::kSuccess>(ctx, *this, device);
}

base::Error HostNetworkSystem::RefreshNetworkSystem(const base::Context& ctx) const {
  return Plain<methods::RefreshNetworkSystem, AsNone>(ctx, *this);
}

base::Error HostNetworkSystem::RemovePortGroup(const base::Context& ctx,
                                               const std::string& pgName) const {
  return Plain<methods::RemovePortGroup, AsNone>(ctx, *this, pgName);
}

base::Error HostNetworkSystem::RemoveServiceConsoleVirtualNic(const base::Context& ctx,
                                                              const std::string& device) const {
  return Plain<methods::RemoveServiceConsoleVirtualNic, AsNone>(ctx, *this, device);
}

base::Error HostNetworkSystem::RemoveVirtualNic(const base::Context& ctx,
                                                const std::string& device) const {
  return Plain<methods::RemoveVirtualNic, AsNone>(ctx, *this, device);
}

base::Error HostNetworkSystem::RemoveVirtualSwitch(const base::Context& ctx,
                                                   const std::string& vswitchName) const {
  return Plain<methods::RemoveVirtualSwitch, AsNone>(ctx, *this, vswitchName);
}

base::Error HostNetworkSystem::RestartServiceConsoleVirtualNic(const base::Context& ctx,
                                                               const std::string& device) const {
  return Plain<methods::RestartServiceConsoleVirtualNic, AsNone>(ctx, *this, device);
}

base::Error HostNetworkSystem::UpdateConsoleIpRouteConfig(
    const base::Context& ctx, const types::BaseHostIpRouteConfig& config) const {
  // The config arrives already in its base-type form and is passed through, unlike the accounts
  // below, which AccountSpec wraps.
  return Plain<methods::UpdateConsoleIpRouteConfig, AsNone>(ctx, *this, config);
}

base::Error HostNetworkSystem::UpdateDnsConfig(const base::Context& ctx,
                                               const types::BaseHostDnsConfig& config) const {
  return Plain<methods::UpdateDnsConfig, AsNone>(ctx, *this, config);
}

base::Error HostNetworkSystem::UpdateIpRouteConfig(
    const base::Context& ctx, const types::BaseHostIpRouteConfig& config) const {
  return Plain<methods::UpdateIpRouteConfig, AsNone>(ctx, *this, config);
}

base::Error HostNetworkSystem::UpdateIpRouteTableConfig(
    const base::Context& ctx, const types::HostIpRouteTableConfig& config) const {
  // This one takes the concrete record, so there is no choice of a derived type as with the two
  // route configs above.
  return Plain<methods::UpdateIpRouteTableConfig, AsNone>(ctx, *this, config);
}

base::Result<types::HostNetworkConfigResult> HostNetworkSystem::UpdateNetworkConfig(
    const base::Context& ctx, const types::HostNetworkConfig& config,
    const std::string& changeMode) const {
  // The mode is plain text that goes to the server unchecked. Unlike the other Update methods of
  // this class, this one returns a value, which is meaningful just when the error is unset.
  return Plain<methods::UpdateNetworkConfig, AsValue>(ctx, *this, config, changeMode);
}

base::Error HostNetworkSystem::UpdatePhysicalNicLinkSpeed(
    const base::Context& ctx, const std::string& device,
    const std::optional<types::PhysicalNicLinkInfo>& linkSpeed) const {
  // An unset link speed is handed on as unset, which keeps "no speed given" distinct from a
  // particular speed.
  return Plain<methods::UpdatePhysicalNicLinkSpeed, AsNone>(ctx, *this, device, linkSpeed);
}

base::Error HostNetworkSystem::UpdatePortGroup(const base::Context& ctx, const std::string& pgName,
                                               const types::HostPortGroupSpec& portgrp) const {
  // pgName picks the existing group and portgrp describes what it is to become, so the two
  // arguments are not interchangeable.
  return Plain<methods::UpdatePortGroup, AsNone>(ctx, *this, pgName, portgrp);
}

base::Error HostNetworkSystem::UpdateServiceConsoleVirtualNic(
    const base::Context& ctx, const std::string& device,
    const types::HostVirtualNicSpec& nic) const {
  return Plain<methods::UpdateServiceConsoleVirtualNic, AsNone>(ctx, *this, device, nic);
}

base::Error HostNetworkSystem::UpdateVirtualNic(const base::Context& ctx, const std::string& device,
                                                const types::HostVirtualNicSpec& nic) const {
  return Plain<methods::UpdateVirtualNic, AsNone>(ctx, *this, device, nic);
}

base::Error HostNetworkSystem::UpdateVirtualSwitch(const base::Context& ctx,
                                                   const std::string& vswitchName,
                                                   const types::HostVirtualSwitchSpec& spec) const {
  return Plain<methods::UpdateVirtualSwitch, AsNone>(ctx, *this, vswitchName, spec);
}

base::Error HostFirewallSystem::DisableRuleset(const base::Context& ctx,
                                               const std::string& id) const {
  return Plain<methods::DisableRuleset, AsNone>(ctx, *this, id);
}

base::Error HostFirewallSystem::EnableRuleset(const base::Context& ctx,
                                              const std::string& id) const {
  return Plain<methods::EnableRuleset, AsNone>(ctx, *this, id);
}

base::Error HostFirewallSystem::Refresh(const base::Context& ctx) const {
  // The API method has a longer name than this wrapper: Refresh sends RefreshFirewall.
  return Plain<methods::RefreshFirewall, AsNone>(ctx, *this);
}

base::Result<std::optional<types::HostFirewallInfo>> HostFirewallSystem::Info(
    const base::Context& ctx) const {
  dal25::mo::HostFirewallSystem fs;
  if (base::Error err = Properties(ctx, r, {"firewallInfo"}, &fs)) return {std::nullopt, err};
  // The property may be unset although the read succeeded. The caller must test the error first
  // and then the optional; an empty optional alone does not tell the two cases apart.
  return {std::move(fs.FirewallInfo), {}};
}

base::Result<std::vector<types::HostService>> HostServiceSystem::Service(
    const base::Context& ctx) const {
  dal25::mo::HostServiceSystem ss;
  // The path goes down to the service list, so the rest of serviceInfo is not requested. The value
  // still lands in the nested field ServiceInfo.Service, and other fields of this local record
  // should not be relied on.
  if (base::Error err = Properties(ctx, r, {"serviceInfo.service"}, &ss)) return {{}, err};
  return {std::move(ss.ServiceInfo.Service), {}};
}

base::Error HostServiceSystem::Start(const base::Context& ctx, const std::string& id) const {
  return Plain<methods::StartService, AsNone>(ctx, *this, id);
}

base::Error HostServiceSystem::Stop(const base::Context& ctx, const std::string& id) const {
  return Plain<methods::StopService, AsNone>(ctx, *this, id);
}

base::Error HostServiceSystem::Restart(const base::Context& ctx, const std::string& id) const {
  // This is one request to the server and not Stop followed by Start, so there is no moment
  // between two calls at which this client could fail and leave the service stopped.
  return Plain<methods::RestartService, AsNone>(ctx, *this, id);
}

base::Error HostServiceSystem::UpdatePolicy(const base::Context& ctx, const std::string& id,
                                            const std::string& policy) const {
  // The policy is text passed on unchecked. It changes the service's policy and is a separate
  // request from Start and Stop.
  return Plain<methods::UpdateServicePolicy, AsNone>(ctx, *this, id, policy);
}

base::Error HostDateTimeSystem::UpdateConfig(const base::Context& ctx,
                                             const types::HostDateTimeConfig& config) const {
  // This sends the date and time configuration, while Update below sends a point in time.
  return Plain<methods::UpdateDateTimeConfig, AsNone>(ctx, *this, config);
}

base::Error HostDateTimeSystem::Update(const base::Context& ctx,
                                       const dal25::xml::DateTime& date) const {
  return Plain<methods::UpdateDateTime, AsNone>(ctx, *this, date);
}

base::Result<dal25::xml::DateTime> HostDateTimeSystem::Query(const base::Context& ctx) const {
  // The time comes from a request to the server and not from the local clock, so it was already a
  // little old when the caller gets it.
  return Plain<methods::QueryDateTime, AsValue>(ctx, *this);
}

base::Error HostAccountManager::Create(const base::Context& ctx,
                                       const types::HostAccountSpec& user) const {
  // Create and Update take the same record and differ just in the API method, so a change to how
  // accounts are wrapped belongs in AccountSpec.
  return Plain<methods::CreateUser, AsNone>(ctx, *this, AccountSpec(user));
}

base::Error HostAccountManager::Update(const base::Context& ctx,
                                       const types::HostAccountSpec& user) const {
  return Plain<methods::UpdateUser, AsNone>(ctx, *this, AccountSpec(user));
}

base::Error HostAccountManager::Remove(const base::Context& ctx,
                                       const std::string& userName) const {
  // Removal needs the name alone, so no account record is built.
  return Plain<methods::RemoveUser, AsNone>(ctx, *this, userName);
}

base::Result<types::HostVirtualNicManagerInfo> HostVirtualNicManager::Info(
    const base::Context& ctx) const {
  dal25::mo::HostVirtualNicManager m;
  // On failure the caller gets an empty info beside the error, so the error must be tested before
  // the info is read.
  if (base::Error err = Properties(ctx, r, {"info"}, &m)) return {{}, err};
  return {std::move(m.Info), {}};
}

base::Error HostVirtualNicManager::SelectVnic(const base::Context& ctx, const std::string& nicType,
                                              const std::string& device) const {
  // Selecting and deselecting share selectVnic, so that the special case for the DURV type is
  // decided in one place for both.
  return selectVnic(ctx, nicType, device, true);
}

base::Error HostVirtualNicManager::DeselectVnic(const base::Context& ctx,
                                                const std::string& nicType,
                                                const std::string& device) const {
  return selectVnic(ctx, nicType, device, false);
}

base::Error HostVirtualNicManager::selectVnic(const base::Context& ctx, const std::string& nicType,
                                              const std::string& device, bool enable) const {
  // The comparison is exact and case-sensitive: "durv" takes this branch, while "DURV" would go to
  // the manager's ordinary methods. For example, SelectVnic with "durv" and "vmk1" ends in
  // updateVnic with "vmk1" and true, and DeselectVnic in the same call with false.
  if (nicType == kDurvNicType) {
    // The DURV system is looked up anew through the host on each call. A host that reports none
    // gives ErrNotSupported, which is returned unchanged.
    auto [durv, err] = Host.ConfigManager().DurvSystem(ctx);
    if (err) return err;
    return durv.updateVnic(ctx, device, enable);
  }
  // The flag does not travel to the server here; it picks one of two API methods that take the
  // same arguments in the same order, the NIC type before the device.
  if (enable) return Plain<methods::SelectVnicForNicType, AsNone>(ctx, *this, nicType, device);
  return Plain<methods::DeselectVnicForNicType, AsNone>(ctx, *this, nicType, device);
}

}  // namespace peldor::torvane::object
