// The inventory's reads of the management server through its connection (dal_client.h): every
// host of the estate, single hosts by identifier, address or DNS name, a host's availability and
// boot time, the placement of virtual machines, the virtual machines of hosts, and the members
// of distributed switches. The inventory helper answers its interface with them.
//
// Each read asks the server afresh (nothing is cached) and fails as a whole: the server's or the
// loader's error is returned after its log line and counter, never a partial answer. A host read
// answers none (and no error) for a host that is not found, is of an unsupported version or has
// no datacenter. Identifiers are taken from the IdValue of the caller's ids; every id produced
// has the scheme "moid".
//
// Threads: no state; any number of tasks may call them on one connection at once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "slthelper/dal_client.h"
#include "slthelper/host.h"
#include "slthelper/inventory_telemetry.h"
#include "slthelper/records.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::slthelper {

// The supported hosts of every datacenter, both in the server's order: one request for the
// datacenters and one per datacenter.
base::Result<std::vector<Host>> GetHosts(const base::Context& ctx, dalClient& c,
                                         inventoryTelemetry& tele);

// The host `hostId` with its datacenter; an id the server does not know fails.
base::Result<std::optional<Host>> getHostDetails(const base::Context& ctx, dalClient& c,
                                                 inventoryTelemetry& tele, std::string_view hostId);
inline base::Result<std::optional<Host>> GetHostByID(const base::Context& ctx, dalClient& c,
                                                     inventoryTelemetry& tele,
                                                     std::string_view hostId) {
  return getHostDetails(ctx, c, tele, hostId);
}
// The host the search index finds by address or DNS name; none when it finds none.
base::Result<std::optional<Host>> GetHostByIP(const base::Context& ctx, dalClient& c,
                                              inventoryTelemetry& tele, std::string_view ip);
base::Result<std::optional<Host>> GetHostByDNS(const base::Context& ctx, dalClient& c,
                                               inventoryTelemetry& tele, std::string_view dnsName);

// Whether the host is connected and powered on; maintenance mode is not considered.
base::Result<bool> IsHostAvailable(const base::Context& ctx, dalClient& c, std::string_view hostId);
// The host's boot time in Unix seconds; -1 when the server gives none, or with an error.
base::Result<std::int64_t> GetHostUptime(const base::Context& ctx, dalClient& c,
                                         std::string_view hostId);

// The placement of the virtual machines `vms` (of one kind), read in one request and neither
// logged nor counted.
base::Result<std::map<pcommon::RsrcId, Vm>> getVmsInfo(
    const base::Context& ctx, dalClient& c,
    const std::vector<torvane::dal25::types::ManagedObjectReference>& vms);
// getVmsInfo of the ids; an empty list answers an empty map without a request.
base::Result<std::map<pcommon::RsrcId, Vm>> GetVmsInfo(const base::Context& ctx, dalClient& c,
                                                       inventoryTelemetry& tele,
                                                       const std::vector<pcommon::RsrcId>& vmIds);
// Each host to the set of its virtual machines; an empty list answers an empty map without a
// request.
base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
    const base::Context& ctx, dalClient& c, inventoryTelemetry& tele,
    const std::vector<pcommon::RsrcId>& hostIds);
// Each switch to its member hosts and UUID; an empty list fails with "Object references is
// empty".
base::Result<std::map<pcommon::RsrcId, Dvs>> GetDvssInfo(
    const base::Context& ctx, dalClient& c, inventoryTelemetry& tele,
    const std::vector<pcommon::RsrcId>& dvsIds);

}  // namespace peldor::slthelper
