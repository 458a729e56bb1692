/*
 * Serves the inventory from a fixed list of hosts, each logged in to directly, with no management
 * server. NewFixedInventoryWithRealHosts() connects to them and keeps, for each, a host record, a
 * client and the VM records read at that moment. Host records and VM details are answered from
 * this stored data, while GetVmsOfHosts() and GetHostAuthInfo() ask the host through its client on
 * each call. Lookups by DNS name or IP, uptime and availability give a not-implemented error,
 * which callers have to expect.
 */
#include "slthelper/fixed_inventory.h"

#include <chrono>

#include "plogger/field.h"
#include "pnet/host_address.h"
#include "slthelper/host_ticket.h"
#include "slthelper/inventory_reads.h"
#include "slthelper/logger.h"
#include "slthelper/mo_reads.h"
#include "torvane/dal25/mo/entities.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;

// A host's own managed object on a direct connection.
const types::ManagedObjectReference& haHost() {
  static const types::ManagedObjectReference ref{"HostSystem", "ha-host"};
  return ref;
}

base::Error notImplemented() { return base::Error::New("Error: Not implemented"); }

}  // namespace

// The empty map comes without an error, so a caller sees no switches and not a failed read.
base::Result<std::map<pcommon::RsrcId, Dvs>> fixedInventory::GetDvssInfo(
    const base::Context&, const std::vector<pcommon::RsrcId>&) {
  return {{}, {}};
}

// Only `hostId` is used, and it has to be an id from the fixed list; the other two strings are
// ignored. The result is the session id of a ticket requested from the host on this call.
base::Result<std::string> fixedInventory::GetHostAuthInfo(const base::Context& ctx,
                                                          std::string_view hostId, std::string_view,
                                                          std::string_view) {
  auto it = realHosts_.find(hostId);
  if (it == realHosts_.end()) {
    return {"", base::Error::New("Host " + std::string(hostId) + " is not in the fixed inventory")};
  }
  auto [res, err] = acquireLifecycleDwixTicket(ctx, *it->second.client->Client->Client_,
                                               acquireLifecycleDwixTicketRequest{haHost()});
  // An answer without a ticket becomes an error here, so that it is logged like a failed call and
  // the dereference at the end has a value.
  if (!err && (!res || !res->Returnval)) {
    err = base::Error::New("AcquireLifecycleDwixTicket answered without a ticket");
  }
  if (err) {
    Loggers().Logger().Error("Failed to acquire LifecycleDwixTicket",
                             plogger::String("hostname", std::string(hostId)), plogger::Err(err));
    return {"", err};
  }
  return {std::move(res->Returnval->SessionId), {}};
}

base::Result<std::optional<Host>> fixedInventory::GetHostByDNS(const base::Context&,
                                                               std::string_view) {
  return {std::nullopt, notImplemented()};
}

base::Result<std::optional<Host>> fixedInventory::GetHostByID(const base::Context&,
                                                              std::string_view hostId) {
  auto it = realHosts_.find(hostId);
  if (it == realHosts_.end()) {
    return {std::nullopt, base::Error::New("Provided idValue does not exist")};
  }
  // The caller gets a copy of its own and not a reference into the stored inventory.
  return {it->second.host.DeepCopy(), {}};
}

base::Result<std::optional<Host>> fixedInventory::GetHostByIP(const base::Context&,
                                                              std::string_view) {
  return {std::nullopt, notImplemented()};
}

base::Result<std::int64_t> fixedInventory::GetHostUptime(const base::Context&, std::string_view) {
  return {0, notImplemented()};
}

base::Result<std::vector<Host>> fixedInventory::GetHosts(const base::Context&) {
  std::vector<Host> hosts;
  hosts.reserve(realHosts_.size());
  for (const auto& [id, hc] : realHosts_) hosts.push_back(hc.host.DeepCopy());
  return {std::move(hosts), {}};
}

// There is no management server, so no session cookie.
std::string fixedInventory::GetSLTSessionCookie() { return ""; }

// The same constant for every fixed inventory, so it cannot tell two of them apart.
std::string fixedInventory::GetSltUUID(const base::Context&) { return "slt_guid"; }

// Looks only in the maps filled when the hosts were connected, so a VM created later is not found
// there. An id that no host has is left out of the result without an error.
base::Result<std::map<pcommon::RsrcId, Vm>> fixedInventory::GetVmsInfo(
    const base::Context&, const std::vector<pcommon::RsrcId>& vmIds) {
  std::map<pcommon::RsrcId, Vm> out;
  for (const auto& [id, hc] : realHosts_) {
    for (const pcommon::RsrcId& vm : vmIds) {
      if (auto it = hc.vmMap.find(vm); it != hc.vmMap.end()) out[vm] = it->second;
    }
  }
  return {std::move(out), {}};
}

base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> fixedInventory::GetVmsOfHosts(
    const base::Context& ctx, const std::vector<pcommon::RsrcId>& hostIds) {
  std::map<pcommon::RsrcId, pcommon::RsrcIdSet> out;
  for (const pcommon::RsrcId& hostId : hostIds) {
    auto it = realHosts_.find(hostId.IdValue);
    // A host that is not in the list is skipped, and its absence from the result is the only sign
    // of it.
    if (it == realHosts_.end()) continue;
    auto [vms, err] = getAllVms(ctx, *it->second.client);
    // One host that cannot be read fails the whole call, and the sets already gathered are
    // dropped.
    if (err) return {{}, err};
    // The entry is made before the loop, so a known host without VMs appears with an empty set,
    // unlike an unknown one.
    pcommon::RsrcIdSet& set = out[hostId];
    for (const types::ManagedObjectReference& vm : vms) {
      set.insert({pcommon::RsrcTypeVM, vm.Value, "moid"});
    }
  }
  return {std::move(out), {}};
}

base::Result<bool> fixedInventory::IsHostAvailable(const base::Context&, std::string_view) {
  return {false, notImplemented()};
}

void fixedInventory::SltLogout(const base::Context& ctx) {
  for (auto& [id, hc] : realHosts_) logout(ctx, *hc.client);
}

// Each client is connected to a single host, so the read asks for that host's own object and uses
// the first record. No record at all counts as no VMs and not as an error.
base::Result<std::vector<types::ManagedObjectReference>> getAllVms(const base::Context& ctx,
                                                                   dalClient& c) {
  std::vector<torvane::dal25::mo::HostSystem> hosts;
  if (base::Error err =
          getManagedObjectsProperties(ctx, c, {haHost()}, std::vector<std::string>{"vm"}, &hosts)) {
    return {{}, err};
  }
  if (hosts.empty()) return {{}, {}};
  return {std::move(hosts.front().Vm), {}};
}

// Logs in to one host and reads its VMs. Any error gives up the host as a whole, so an entry
// returned without one has a client and a finished VM read.
base::Result<hostAndClient> createHostAndClient(std::string_view id, std::string_view address,
                                                const FixedInventoryConfig& config,
                                                std::shared_ptr<inventoryTelemetry> tele) {
  // The listed address becomes the host of the endpoint's URL and the address the stats
  // providers dial: text that would read as another host, a port or a path fails here, before
  // anything is sent; any other name is the resolver's to take or refuse at the login.
  if (base::Error err = pnet::CheckHostAddress(address)) return {{}, err};
  hostAndClient hc;
  hc.host.IdValue = std::string(id);
  hc.host.DNSName = std::string(address);
  hc.host.IPs = std::vector<std::string>{std::string(address)};
  hc.host.Port = std::to_string(config.Port);

  Config login;
  login.Sltsa = std::make_shared<sltservices::SltSa>(
      sltservices::SltSa{std::string(address), config.Port, "root", config.Password});
  login.InventoryTelemetry = std::move(tele);
  auto [client, err] = newClient(base::Context::Background(), login, nullptr);
  if (err) return {{}, err};
  hc.client = std::move(client);

  // The 60 seconds are shared by the two VM reads below and do not cover the login, which has
  // finished by now. Each way out from here has to call cancel().
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
  auto [vms, vms_err] = getAllVms(ctx, *hc.client);
  if (vms_err) {
    cancel();
    return {{}, vms_err};
  }
  // A host without VMs is still a valid entry: it is returned with an empty map, and the detail
  // read is not made with an empty list.
  if (vms.empty()) {
    cancel();
    Loggers().Logger().Info("No VMs found", plogger::String("HostID", hc.host.IdValue),
                            plogger::String("HostIP", hc.host.DNSName));
    return {std::move(hc), {}};
  }
  auto [records, info_err] = getVmsInfo(ctx, *hc.client, vms);
  cancel();
  if (info_err) return {{}, info_err};
  Loggers().Logger().Info("No. of VMs", plogger::String("HostID", hc.host.IdValue),
                          plogger::String("HostIP", hc.host.DNSName),
                          plogger::Int("NoOfVMs", static_cast<std::int64_t>(records.size())));
  for (auto& [vmId, vm] : records) {
    // The VM is given the id this inventory uses for the host, the same one realHosts_ is keyed
    // by, so it can be passed on to GetHostByID().
    vm.HostId.IdValue = hc.host.IdValue;
    hc.vmMap.emplace(vmId, std::move(vm));
  }
  return {std::move(hc), {}};
}

// Hosts that fail are logged and left out, so with three listed and one refusing the login the
// inventory holds two. Only when none is left, or none was listed, does the call itself fail.
base::Result<std::shared_ptr<SLTInventoryHelper>> NewFixedInventoryWithRealHosts(
    const std::map<std::string, std::string>& hosts, const FixedInventoryConfig& config) {
  // The transparent comparison allows lookups by string_view without building a string first.
  std::map<std::string, hostAndClient, std::less<>> realHosts;
  // One telemetry object is shared by the clients of all the hosts.
  std::shared_ptr<inventoryTelemetry> tele = newInventoryTelemetry();
  for (const auto& [id, address] : hosts) {
    auto [hc, err] = createHostAndClient(id, address, config, tele);
    if (err) {
      Loggers().Logger().Error("Error creating host and client struct",
                               plogger::String("HostIP", address), plogger::Err(err));
      continue;
    }
    realHosts.emplace(id, std::move(hc));
  }
  if (realHosts.empty()) return {nullptr, base::Error::New("No real host in the fixed inventory")};
  return {std::make_shared<fixedInventory>(std::move(realHosts)), {}};
}

}  // namespace peldor::slthelper
