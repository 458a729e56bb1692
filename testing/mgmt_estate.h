// Builds an estate in the stand-in management server's inventory (mgmt_inventory.h) the way the
// server lays one out: folders under the root folder, datacenters with their host folders,
// clusters and stand-alone compute resources holding hosts, hosts with the properties the
// inventory reads, virtual machines and distributed switches. Each object is written under the
// property paths a reader asks for ("config.product.version", "runtime.host", ...), and every
// parent lists its children in the order they were added.
//
// MgmtPlayHost turns a stand-in server into a single hypervisor host, whose own managed object is
// {"HostSystem", "ha-host"} and whose account is "root".
//
// Not safe to use from several threads at once; the inventory it writes to is.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/mgmt_server.h"

namespace peldor::testing {

// A host and the properties it answers with.
struct MgmtHost {
  std::string id;
  // The inventory name; the search index finds a host by it, as address or DNS name.
  std::string name;
  // "config.product.version"; none leaves the host without its "config" block.
  std::optional<std::string> version = "7.0.3";
  std::string connection_state = "connected";
  std::string power_state = "poweredOn";
  bool in_maintenance = false;
  // The "management" entries of the network configuration, each with the addresses of its
  // candidate adapters (an empty address is an adapter without IP configuration).
  std::vector<std::vector<std::string>> management = {};
  // Entries of other kinds ("vmotion", ...) with their adapters' addresses.
  std::vector<std::pair<std::string, std::vector<std::string>>> others = {};
  // "runtime.bootTime" in RFC 3339; none when the server gives no boot time.
  std::optional<std::string> boot_time = std::nullopt;
  // "summary.config.port"; none leaves "summary" without its "config" block.
  std::optional<int> port = 443;
};

class MgmtEstate {
 public:
  explicit MgmtEstate(MgmtInventory& inventory, MgmtRef root = {"Folder", "group-d1"});

  const MgmtRef& Root() const { return root_; }

  MgmtRef AddFolder(const MgmtRef& parent, std::string id, std::string name);
  // A datacenter in the folder `parent`; its host folder is the second reference.
  std::pair<MgmtRef, MgmtRef> AddDatacenter(const MgmtRef& parent, std::string id,
                                            std::string name);
  MgmtRef AddCluster(const MgmtRef& folder, std::string id, std::string name);
  // A compute resource of one host outside any cluster.
  MgmtRef AddComputeResource(const MgmtRef& folder, std::string id, std::string name);
  MgmtRef AddHost(const MgmtRef& compute, const MgmtHost& host);
  // A virtual machine, run by `host` when one is given (listed in its "vm").
  MgmtRef AddVm(std::string id, std::optional<MgmtRef> host,
                std::optional<std::string> instance_uuid);
  // A distributed switch whose runtime lists `members` in that order; without members it has no
  // runtime block.
  MgmtRef AddSwitch(const MgmtRef& folder, std::string id, std::string uuid,
                    const std::vector<MgmtRef>& members);

 private:
  void Entity(const MgmtRef& obj, std::string name, const MgmtRef& parent);
  // `obj` in the folder `parent`, holding an empty list `children` of its own.
  MgmtRef AddContainer(const MgmtRef& parent, MgmtRef obj, std::string name,
                       const std::string& children);
  // Appends `child` to the list property `path` of `parent`.
  void Append(const MgmtRef& parent, const std::string& path, const MgmtRef& child);

  MgmtInventory& inventory_;
  const MgmtRef root_;
  std::map<std::pair<MgmtRef, std::string>, std::vector<MgmtRef>> lists_;
};

// Makes `server` answer as one hypervisor host: it accepts "root" with `password`, and its own
// managed object {"HostSystem", "ha-host"} runs the virtual machines `vms` (ids), each with the
// instance UUID "uuid-<id>".
void MgmtPlayHost(MgmtServer& server, std::string password, const std::vector<std::string>& vms);

}  // namespace peldor::testing
