/*
 * Builds datastore paths and file addresses, and asks the server about a datastore's browser, type
 * and usable hosts. Path and NewURL work locally from the name, DatacenterPath and the client's
 * address, without a request. The lookups fetch just the properties they need into a record, whose
 * other fields stay at their defaults and must not be relied on. AttachedClusterHosts narrows a
 * cluster's host list to what AttachedHosts finds, matching references by RefKey.
 */
#include "torvane/object/datastore.h"

#include <map>
#include <set>
#include <utility>

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/compute_resource.h"
#include "torvane/object/plain.h"
#include "torvane/property/collector.h"

namespace peldor::torvane::object {
namespace {

using RefKey = std::pair<std::string, std::string>;

// Gives references an ordering, so they can be keys of the map and the set below. Two references
// match only when both type and value are equal.
RefKey KeyOf(const types::ManagedObjectReference& ref) { return {ref.Type, ref.Value}; }

// Go's url.QueryEscape: unreserved bytes stay, a blank becomes "+", the rest "%XX".
std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The byte has to be unsigned: as a negative char, a byte from 0x80 up would give a negative
  // index into kHex. For "/" (0x2F) the high half is 2 and the low half 15, giving "%2F"; the two
  // bytes C3 A9 give "%C3%A9".
  for (unsigned char ch : s) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
        ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else if (ch == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

bool Usable(const types::HostMountInfo& mount) {
  return mount.Mounted.value_or(false) && mount.Accessible.value_or(false) &&
         mount.AccessMode == "readWrite";
}

}  // namespace

// A path that names another datastore is kept as it is: "[ds2] a" asked of ds1 stays "[ds2] a", so
// callers that need this datastore must compare the name themselves.
std::string Datastore::Path(std::string_view path) const {
  DatastorePath p;
  if (p.FromString(path)) return p.String();
  return DatastorePath{Name(), std::string(path)}.String();
}

boost::urls::url Datastore::NewURL(std::string_view path) const {
  boost::urls::url u;
  // Without a client the result has no scheme or host, just the path and query. From the client's
  // URL only scheme, host and port are taken, so its user information and query do not leak into
  // file addresses.
  if (c && c->SoapClient) {
    const boost::urls::url server = c->SoapClient->URL();
    u.set_scheme(server.scheme());
    u.set_encoded_host(server.encoded_host());
    if (server.has_port()) u.set_port(server.port());
  }
  // The path is given plain and encoded by the URL library, while the query below is encoded
  // beforehand and set as such, since encoding it again would turn each "%" into "%25". A blank
  // thus becomes "%20" in the path but "+" in the query: the datacenter path "/dc 1" is sent as
  // "%2Fdc+1".
  u.set_path("/folder/" + std::string(path));
  // The keys in sorted order, as a Go url.Values encodes them; empty values stay.
  u.set_encoded_query("dcPath=" + QueryEscape(DatacenterPath) + "&dsName=" + QueryEscape(Name()));
  return u;
}

base::Result<boost::urls::url> Datastore::URL(const base::Context&, const Datacenter*,
                                              std::string_view path) const {
  return {NewURL(path), {}};
}

base::Result<HostDatastoreBrowser> Datastore::Browser(const base::Context& ctx) const {
  dal25::mo::Datastore ds;
  if (base::Error err = Properties(ctx, r, {"browser"}, &ds)) return {{}, err};
  // An empty reference would otherwise give a wrapper around no object, whose failure would show
  // up only at the first search.
  if (ds.Browser.Value.empty()) return {{}, base::Error::New(r.String() + " has no browser")};
  return {NewHostDatastoreBrowser(c, std::move(ds.Browser)), {}};
}

base::Result<std::vector<HostSystem>> Datastore::AttachedHosts(const base::Context& ctx) const {
  dal25::mo::Datastore ds;
  if (base::Error err = Properties(ctx, r, {"host"}, &ds)) return {{}, err};
  // The pointers refer to elements of ds.Host, so that vector must stay unchanged for as long as
  // the map is used. If a host were listed twice, its later mount would count.
  std::map<RefKey, const types::HostMountInfo*> mounts;
  std::vector<types::ManagedObjectReference> refs;
  refs.reserve(ds.Host.size());
  for (const types::DatastoreHostMount& mount : ds.Host) {
    mounts[KeyOf(mount.Key)] = &mount.MountInfo;
    refs.push_back(mount.Key);
  }
  std::vector<dal25::mo::HostSystem> records;
  // The mounts come from the datastore but the states from the hosts, so a second retrieval asks
  // for all hosts at once; the records are joined to their mounts by reference afterwards.
  if (base::Error err = property::DefaultCollector(c).Retrieve(
          ctx, refs, {"runtime.connectionState", "runtime.powerState"}, &records)) {
    return {{}, err};
  }
  std::vector<HostSystem> hosts;
  for (const dal25::mo::HostSystem& record : records) {
    auto mount = mounts.find(KeyOf(record.Self));
    if (mount == mounts.end() || !Usable(*mount->second)) continue;
    if (record.Runtime.ConnectionState.value != "connected" ||
        record.Runtime.PowerState.value != "poweredOn") {
      continue;
    }
    hosts.emplace_back(c, record.Self);
  }
  return {std::move(hosts), {}};
}

// The cluster's own wrappers are returned, not those AttachedHosts made, which keeps the cluster's
// order and whatever its list set on them. With cluster hosts h1, h2, h3 and attached hosts h3, h1
// the result is h1, h3. A datastore without mounts gives the error of AttachedHosts, not an empty
// list.
base::Result<std::vector<HostSystem>> Datastore::AttachedClusterHosts(
    const base::Context& ctx, const ComputeResource& cluster) const {
  auto [hosts, hosts_err] = cluster.Hosts(ctx);
  if (hosts_err) return {{}, hosts_err};
  auto [attached, attached_err] = AttachedHosts(ctx);
  if (attached_err) return {{}, attached_err};
  std::set<RefKey> usable;
  for (const HostSystem& host : attached) usable.insert(KeyOf(host.Reference()));
  std::vector<HostSystem> kept;
  for (HostSystem& host : hosts) {
    if (usable.contains(KeyOf(host.Reference()))) kept.push_back(std::move(host));
  }
  return {std::move(kept), {}};
}

base::Result<std::string> Datastore::Type(const base::Context& ctx) const {
  dal25::mo::Datastore ds;
  if (base::Error err = Properties(ctx, r, {"summary.type"}, &ds)) return {"", err};
  return {std::move(ds.Summary.Type), {}};
}

// Success means that the search was started; its results, or its failure, come from awaiting the
// returned task.
base::Result<Task> HostDatastoreBrowser::SearchDatastore(
    const base::Context& ctx, const std::string& datastorePath,
    std::optional<types::HostDatastoreBrowserSearchSpec> searchSpec) const {
  return Plain<dal25::methods::SearchDatastore_Task, AsTask>(ctx, *this, datastorePath,
                                                             std::move(searchSpec));
}

base::Result<Task> HostDatastoreBrowser::SearchDatastoreSubFolders(
    const base::Context& ctx, const std::string& datastorePath,
    std::optional<types::HostDatastoreBrowserSearchSpec> searchSpec) const {
  return Plain<dal25::methods::SearchDatastoreSubFolders_Task, AsTask>(ctx, *this, datastorePath,
                                                                       std::move(searchSpec));
}

}  // namespace peldor::torvane::object
