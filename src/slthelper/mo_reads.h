// The property reads the inventory makes on its connection (dal_client.h): prepared requests,
// lists of objects of one kind, single hosts, a host's datacenter through its ancestry, and the
// search index. Each is one request (the ancestry one more), goes through the connection's chain
// and keeps nothing.
//
// Threads: no state; any number of tasks may call them on one connection at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "slthelper/dal_client.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::slthelper {

// Sends `req` to the service content's property collector and loads the answer into `dst`; each
// of the two failures is logged ("Could not retrieve properties", "Could not load properties
// response") and returned.
base::Error getMoByFilterSpec(const base::Context& ctx, dalClient& c,
                              torvane::dal25::types::RetrieveProperties req,
                              base::reflect::Value dst);
template <class T>
base::Error getMoByFilterSpec(const base::Context& ctx, dalClient& c,
                              torvane::dal25::types::RetrieveProperties req, T* dst) {
  return getMoByFilterSpec(ctx, c, std::move(req), base::reflect::Value::Of(*dst));
}

// Reads `paths` (every property when none) of `refs`, which must all be of one kind, in one
// request that reports missing objects, into the list `dst`. Fails with "Object references is
// empty" or "Multiple object types: <other>, <first>... are unsupported for inventory calls"
// before sending anything; errors are returned without logging.
base::Error getManagedObjectsProperties(
    const base::Context& ctx, dalClient& c,
    const std::vector<torvane::dal25::types::ManagedObjectReference>& refs,
    const std::optional<std::vector<std::string>>& paths, base::reflect::Value dst);
template <class T>
base::Error getManagedObjectsProperties(
    const base::Context& ctx, dalClient& c,
    const std::vector<torvane::dal25::types::ManagedObjectReference>& refs,
    const std::optional<std::vector<std::string>>& paths, std::vector<T>* dst) {
  return getManagedObjectsProperties(ctx, c, refs, paths, base::reflect::Value::Of(*dst));
}

// `paths` of the host {"HostSystem", hostId}; an id the server does not know fails.
base::Result<torvane::dal25::mo::HostSystem> getHostProperties(
    const base::Context& ctx, dalClient& c, std::string_view hostId,
    const std::vector<std::string>& paths);

// The datacenter that holds `host` (the parent of the first ancestor whose parent is a
// datacenter), or "" when it has none.
base::Result<std::string> getHostDatacenterID(const base::Context& ctx, dalClient& c,
                                              const torvane::dal25::mo::HostSystem& host);

// The id of the host with that address or DNS name in the server's search index (no datacenter,
// hosts only), or "" when none matches.
base::Result<std::string> searchHostByIP(const base::Context& ctx, dalClient& c,
                                         std::string_view ip);
base::Result<std::string> searchHostByDNS(const base::Context& ctx, dalClient& c,
                                          std::string_view dnsName);

}  // namespace peldor::slthelper
