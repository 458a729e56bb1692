/*
 * Answers questions about one host and starts tasks on it, with each call going to the server anew
 * and nothing cached in the wrapper. The queries read a single property path into a local record,
 * then follow the parent reference to its pool or filter the network configuration down to
 * addresses. A failed read returns at once with an empty value and the error. The task calls pass
 * their arguments on as one request each and return a Task, so the caller still has to wait on it
 * to learn the outcome.
 */
#include "torvane/object/host_system.h"

#include <arpa/inet.h>

#include <array>

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/host_config_manager.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// The text form of the IPv4 or IPv6 address `text`, or none when it is no address.
std::optional<std::string> ParseIP(const std::string& text) {
  // Sixteen bytes hold an IPv6 address, the larger of the two families, and INET6_ADDRSTRLEN
  // covers the text of either, so one pair of buffers serves both rounds.
  std::array<unsigned char, 16> bytes{};
  std::array<char, INET6_ADDRSTRLEN> out{};
  for (int family : {AF_INET, AF_INET6}) {
    // inet_pton returns 1 only for a valid address; 0 means unparsable text and -1 an unsupported
    // family, so a plain truth test would accept -1. Going through the binary form also normalizes
    // the text: "fe80::0:1" comes out as "fe80::1".
    if (inet_pton(family, text.c_str(), bytes.data()) == 1 &&
        inet_ntop(family, bytes.data(), out.data(), out.size()) != nullptr) {
      return std::string(out.data());
    }
  }
  return std::nullopt;
}

// The pool of the compute resource `parent`, read through the record of its kind R.
template <class R>
base::Result<types::ManagedObjectReference> PoolOf(const Common& host, const base::Context& ctx,
                                                   const types::ManagedObjectReference& parent) {
  R record;
  if (base::Error err = host.Properties(ctx, parent, {"resourcePool"}, &record)) return {{}, err};
  // A read can succeed and still leave the property unset, so this check must come before the
  // dereference below.
  if (!record.ResourcePool) {
    return {{},
            base::Error::New(parent.String() + " of " + host.Reference().String() +
                             " has no resource pool")};
  }
  return {*record.ResourcePool, {}};
}

}  // namespace

HostConfigManager HostSystem::ConfigManager() const { return NewHostConfigManager(c, r); }

base::Result<object::ResourcePool> HostSystem::ResourcePool(const base::Context& ctx) const {
  dal25::mo::HostSystem host;
  if (base::Error err = Properties(ctx, r, {"parent"}, &host)) return {{}, err};
  if (!host.Parent) return {{}, base::Error::New(r.String() + " has no parent")};
  base::Result<types::ManagedObjectReference> pool;
  // Kinds are compared by exact name, so a cluster does not match this branch and needs its own,
  // with the record type of its kind. A further parent kind needs a branch here too, or it ends in
  // the error below.
  if (host.Parent->Type == "ComputeResource") {
    pool = PoolOf<dal25::mo::ComputeResource>(*this, ctx, *host.Parent);
  } else if (host.Parent->Type == "ClusterComputeResource") {
    pool = PoolOf<dal25::mo::ClusterComputeResource>(*this, ctx, *host.Parent);
  } else {
    return {{}, base::Error::New("unknown host parent type: " + host.Parent->Type)};
  }
  if (pool.err) return {{}, pool.err};
  return {NewResourcePool(c, std::move(pool.value)), {}};
}

base::Result<std::vector<std::string>> HostSystem::ManagementIPs(const base::Context& ctx) const {
  dal25::mo::HostSystem host;
  if (base::Error err = Properties(ctx, r, {"config.virtualNicManagerInfo.netConfig"}, &host)) {
    return {{}, err};
  }
  std::vector<std::string> ips;
  // Missing configuration counts as no addresses, not as a failure, so callers must handle an
  // empty list without an error.
  if (!host.Config || !host.Config->VirtualNicManagerInfo) return {ips, {}};
  for (const types::VirtualNicManagerNetConfig& nc :
       host.Config->VirtualNicManagerInfo->NetConfig) {
    if (nc.NicType != "management") continue;
    for (const types::HostVirtualNic& vnic : nc.CandidateVnic) {
      // The loop goes on after a match, so a key selected twice adds its address twice. The outer
      // loop sets the order: candidates k1, k2 with the selection k2, k1 give the address of k1
      // first.
      for (const std::string& key : nc.SelectedVnic) {
        // Ip is optional and has to be checked before ParseIP reads it. An Ip that is present with
        // an empty address passes this line and is dropped by ParseIP.
        if (vnic.Key != key || !vnic.Spec.Ip) continue;
        if (std::optional<std::string> ip = ParseIP(vnic.Spec.Ip->IpAddress)) {
          ips.push_back(std::move(*ip));
        }
      }
    }
  }
  return {std::move(ips), {}};
}

base::Result<Task> HostSystem::Disconnect(const base::Context& ctx) const {
  return Plain<methods::DisconnectHost_Task, AsTask>(ctx, *this);
}

base::Result<Task> HostSystem::Reconnect(
    const base::Context& ctx, std::optional<types::HostConnectSpec> cnxSpec,
    std::optional<types::HostSystemReconnectSpec> reconnectSpec) const {
  return Plain<methods::ReconnectHost_Task, AsTask>(ctx, *this, std::move(cnxSpec),
                                                    std::move(reconnectSpec));
}

base::Result<Task> HostSystem::EnterMaintenanceMode(
    const base::Context& ctx, std::int32_t timeout, bool evacuatePoweredOffVms,
    std::optional<types::HostMaintenanceSpec> maintenanceSpec) const {
  // Wrapping the flag in an optional makes it present even when false; an empty optional would
  // leave the element out.
  return Plain<methods::EnterMaintenanceMode_Task, AsTask>(
      ctx, *this, timeout, std::optional<bool>(evacuatePoweredOffVms), std::move(maintenanceSpec));
}

base::Result<Task> HostSystem::ExitMaintenanceMode(const base::Context& ctx,
                                                   std::int32_t timeout) const {
  return Plain<methods::ExitMaintenanceMode_Task, AsTask>(ctx, *this, timeout);
}

}  // namespace peldor::torvane::object
