/*
 * Answers the inventory's questions about hosts, virtual machines and distributed switches by
 * reading properties from the management server and turning the records into the inventory's own
 * types. A single host found by address or name goes through searchHost to an identifier and then
 * through getHostDetails, the same path as a lookup by identifier. The list reads turn ids into
 * references, load all records with one loader call and key the result by the identity each record
 * carries. Errors end a read at once, and what was gathered until then is dropped.
 */
#include "slthelper/inventory_reads.h"

#include <string>

#include "base/json/encode.h"
#include "plogger/field.h"
#include "slthelper/filter_specs.h"
#include "slthelper/host_records.h"
#include "slthelper/logger.h"
#include "slthelper/mo_reads.h"
#include "torvane/dal25/mo/entities.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;
namespace mo = torvane::dal25::mo;

pcommon::RsrcId moid(const pcommon::RsrcType& type, std::string id) {
  return {type, std::move(id), "moid"};
}

// Puts `kind` on every reference without looking at the type inside the id, so the caller must
// pass ids of that kind. Order and duplicates are kept.
std::vector<types::ManagedObjectReference> refsOf(std::string_view kind,
                                                  const std::vector<pcommon::RsrcId>& ids) {
  std::vector<types::ManagedObjectReference> refs;
  refs.reserve(ids.size());
  for (const pcommon::RsrcId& id : ids) refs.push_back({std::string(kind), id.IdValue});
  return refs;
}

// Serves a log field only, so a failed encoding becomes "null" and the log line is still written.
std::string jsonOf(const std::vector<pcommon::RsrcId>& ids) {
  auto [text, err] = base::json::Marshal(ids);
  return err ? "null" : text;
}

using searchFunc = base::Result<std::string> (*)(const base::Context&, dalClient&,
                                                 std::string_view);

// Shared by the address and the name search, which differ only in `search`. Three outcomes are
// kept apart: a failed search is an error, an empty identifier means not found and gives none
// without an error, and otherwise the host is read in full. An error from that later read is
// returned without the search's log line.
base::Result<std::optional<Host>> searchHost(const base::Context& ctx, dalClient& c,
                                             inventoryTelemetry& tele, searchFunc search,
                                             std::string_view text) {
  auto [hostId, err] = search(ctx, c, text);
  if (err) {
    Loggers().Logger().Error("Error while searching host", plogger::Err(err));
    return {std::nullopt, err};
  }
  if (hostId.empty()) {
    Loggers().Logger().Warn("Host not found", plogger::String("searchStr", std::string(text)));
    return {std::nullopt, {}};
  }
  return getHostDetails(ctx, c, tele, hostId);
}

}  // namespace

base::Result<std::vector<Host>> GetHosts(const base::Context& ctx, dalClient& c,
                                         inventoryTelemetry& tele) {
  Loggers().Logger().Info("Fetching all hosts...");
  const types::ManagedObjectReference& root = c.Client->Client_->ServiceContent.RootFolder;
  std::vector<mo::Datacenter> dcs;
  if (base::Error err = getMoByFilterSpec(ctx, c, dcRetrievalFilterSpec(root), &dcs)) {
    tele.getHostsErrorCount->Inc(1);
    return {{}, err};
  }
  std::vector<Host> out;
  for (const mo::Datacenter& dc : dcs) {
    // A fresh vector for each datacenter, so hosts of the previous one cannot be added again under
    // this datacenter's identifier.
    std::vector<mo::HostSystem> hosts;
    if (base::Error err = getMoByFilterSpec(ctx, c, hostRetrievalFilterSpec(dc.Self), &hosts)) {
      tele.getHostsErrorCount->Inc(1);
      return {{}, err};
    }
    for (const mo::HostSystem& host : hosts) {
      if (!isSupportedHostVersion(host, tele)) continue;
      // The datacenter is known from the loop, so the lookup that getHostDetails needs is spared
      // here.
      out.push_back(makeHost(host, dc.Self.Value, getHostIP(host)));
    }
  }
  return {std::move(out), {}};
}

base::Result<std::optional<Host>> getHostDetails(const base::Context& ctx, dalClient& c,
                                                 inventoryTelemetry& tele,
                                                 std::string_view hostId) {
  auto [host, err] = getHostProperties(ctx, c, hostId, hostProperties());
  if (err) return {std::nullopt, err};
  // Checked before the datacenter lookup, so an unsupported host ends here without it.
  if (!isSupportedHostVersion(host, tele)) return {std::nullopt, {}};
  std::optional<std::vector<std::string>> ips = getHostIP(host);
  auto [dcId, dc_err] = getHostDatacenterID(ctx, c, host);
  if (dc_err) return {std::nullopt, dc_err};
  // An empty identifier means that no datacenter was found above the host, which is an answer of
  // none and not a failure.
  if (dcId.empty()) return {std::nullopt, {}};
  return {makeHost(host, std::move(dcId), std::move(ips)), {}};
}

base::Result<std::optional<Host>> GetHostByIP(const base::Context& ctx, dalClient& c,
                                              inventoryTelemetry& tele, std::string_view ip) {
  Loggers().Logger().Info("Searching host with IP " + std::string(ip));
  return searchHost(ctx, c, tele, &searchHostByIP, ip);
}

base::Result<std::optional<Host>> GetHostByDNS(const base::Context& ctx, dalClient& c,
                                               inventoryTelemetry& tele, std::string_view dnsName) {
  Loggers().Logger().Info("Searching host with DnsName " + std::string(dnsName));
  return searchHost(ctx, c, tele, &searchHostByDNS, dnsName);
}

base::Result<bool> IsHostAvailable(const base::Context& ctx, dalClient& c,
                                   std::string_view hostId) {
  auto [host, err] =
      getHostProperties(ctx, c, hostId, {"runtime.connectionState", "runtime.powerState"});
  if (err) {
    Loggers().Logger().Error("Error fetching host connection properties", plogger::Err(err));
    // False is also the value for a failed read, so a caller must look at the error before taking
    // it as "not available".
    return {false, err};
  }
  // Both states must hold: a host that is connected but "poweredOff" is not available. The
  // comparison is exact, so a state the server left empty counts as not available too.
  if (host.Runtime.ConnectionState.value == "connected" &&
      host.Runtime.PowerState.value == "poweredOn") {
    Loggers().Logger().Info("Host is connected", plogger::String("MOID", std::string(hostId)));
    return {true, {}};
  }
  Loggers().Logger().Info("Host is not connected", plogger::String("MOID", std::string(hostId)));
  return {false, {}};
}

base::Result<std::int64_t> GetHostUptime(const base::Context& ctx, dalClient& c,
                                         std::string_view hostId) {
  auto [host, err] = getHostProperties(ctx, c, hostId, {"runtime.bootTime"});
  if (err) {
    Loggers().Logger().Error("Error fetching host property",
                             plogger::String("Property", "runtime.bootTime"), plogger::Err(err));
    return {-1, err};
  }
  // The same -1 as for a failure, but without an error; only the error tells the two apart. A boot
  // time of 2024-05-01T12:00:00Z gives 1714564800.
  if (!host.Runtime.BootTime) return {-1, {}};
  return {host.Runtime.BootTime->Time.unix_seconds, {}};
}

base::Result<std::map<pcommon::RsrcId, Vm>> getVmsInfo(
    const base::Context& ctx, dalClient& c, const std::vector<types::ManagedObjectReference>& vms) {
  std::vector<mo::VirtualMachine> records;
  if (base::Error err = getManagedObjectsProperties(
          ctx, c, vms, std::vector<std::string>{"runtime.host", "config.instanceUuid"}, &records)) {
    return {{}, err};
  }
  std::map<pcommon::RsrcId, Vm> out;
  for (const mo::VirtualMachine& vm : records) {
    Vm placed;
    // A machine without a host keeps the default HostId, and one without a config keeps an empty
    // InstanceUuid. Neither is an error, and the machine still gets its entry.
    if (vm.Runtime.Host) placed.HostId = moid(pcommon::RsrcTypeHost, vm.Runtime.Host->Value);
    if (vm.Config) placed.InstanceUuid = vm.Config->InstanceUuid;
    // The key comes from the record and not from the position in the request, so the order of the
    // reply does not matter. If a machine came twice, the later record would win.
    out[moid(pcommon::RsrcTypeVM, vm.Self.Value)] = std::move(placed);
  }
  return {std::move(out), {}};
}

base::Result<std::map<pcommon::RsrcId, Vm>> GetVmsInfo(const base::Context& ctx, dalClient& c,
                                                       inventoryTelemetry& tele,
                                                       const std::vector<pcommon::RsrcId>& vmIds) {
  // Needed because the loader refuses an empty list of references with an error.
  if (vmIds.empty()) return {{}, {}};
  auto [vms, err] = getVmsInfo(ctx, c, refsOf("VirtualMachine", vmIds));
  if (err) {
    Loggers().Logger().Error("Error while retrieving VM properties", plogger::Err(err));
    tele.getVmsInfoErrorCount->Inc(1);
    return {{}, err};
  }
  return {std::move(vms), {}};
}

base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
    const base::Context& ctx, dalClient& c, inventoryTelemetry& tele,
    const std::vector<pcommon::RsrcId>& hostIds) {
  // As in GetVmsInfo, the loader would fail on an empty list.
  if (hostIds.empty()) return {{}, {}};
  std::vector<mo::HostSystem> hosts;
  if (base::Error err = getManagedObjectsProperties(ctx, c, refsOf("HostSystem", hostIds),
                                                    std::vector<std::string>{"vm"}, &hosts)) {
    tele.getVmsofHostsErrorCount->Inc(1);
    Loggers().Logger().Error("Error while retrieving all VMs",
                             plogger::Any("HostIDs", jsonOf(hostIds)), plogger::Err(err));
    return {{}, err};
  }
  std::map<pcommon::RsrcId, pcommon::RsrcIdSet> out;
  for (const mo::HostSystem& host : hosts) {
    Loggers().Logger().Info("No. of VMs found", plogger::String("HostID", host.Self.Value),
                            plogger::Int("NoOfVmFound", static_cast<std::int64_t>(host.Vm.size())));
    // Indexing creates the entry before any machine is added, so a host without machines appears
    // with an empty set instead of being left out.
    pcommon::RsrcIdSet& vms = out[moid(pcommon::RsrcTypeHost, host.Self.Value)];
    for (const types::ManagedObjectReference& vm : host.Vm) {
      vms.insert(moid(pcommon::RsrcTypeVM, vm.Value));
    }
  }
  return {std::move(out), {}};
}

base::Result<std::map<pcommon::RsrcId, Dvs>> GetDvssInfo(
    const base::Context& ctx, dalClient& c, inventoryTelemetry& tele,
    const std::vector<pcommon::RsrcId>& dvsIds) {
  // There is no early return for an empty list here: the loader's error for it is counted and
  // logged like any other.
  std::vector<mo::DistributedVirtualSwitch> switches;
  if (base::Error err = getManagedObjectsProperties(
          ctx, c, refsOf("DistributedVirtualSwitch", dvsIds),
          std::vector<std::string>{"uuid", "runtime.hostMemberRuntime"}, &switches)) {
    tele.getDvssInfoErrorCount->Inc(1);
    Loggers().Logger().Error("Error while retrieving DVS properties", plogger::Err(err));
    return {{}, err};
  }
  std::map<pcommon::RsrcId, Dvs> out;
  for (const mo::DistributedVirtualSwitch& dvs : switches) {
    Dvs members;
    members.Uuid = dvs.Uuid;
    // A switch without runtime data still gets an entry, with its UUID and no hosts. Members are
    // appended in the server's order.
    if (dvs.Runtime) {
      for (const types::HostMemberRuntimeInfo& m : dvs.Runtime->HostMemberRuntime) {
        members.HostIds.push_back(moid(pcommon::RsrcTypeHost, m.Host.Value));
      }
    }
    out[moid(pcommon::RsrcTypeDVS, dvs.Self.Value)] = std::move(members);
  }
  return {std::move(out), {}};
}

}  // namespace peldor::slthelper
