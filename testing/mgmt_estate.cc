/*
 * Writes managed objects into the inventory as sets of properties and keeps parent and child links
 * in step. The Add methods write an object's own properties first and then, where it has a parent
 * list, call Append to list it there, so a reader who follows a list finds the object filled in.
 * Parents are therefore added before their children, and the returned reference is what the next
 * call takes as its parent. lists_ holds the estate's own copy of each child list. MgmtPlayHost
 * works apart from the class and writes straight to a server's inventory.
 */
#include "testing/mgmt_estate.h"

namespace peldor::testing {
namespace {

// An empty address leaves out the whole ip element but still yields an adapter, with an empty
// spec.
std::string Adapter(const std::string& address) {
  std::string spec = "<spec>";
  if (!address.empty()) {
    spec += "<ip><dhcp>false</dhcp><ipAddress>" + address +
            "</ipAddress><subnetMask>255.255.255.0</subnetMask></ip>";
  }
  return "<candidateVnic><device>vmk</device><key>vmk</key><portgroup>pg</portgroup>" + spec +
         "</spec></candidateVnic>";
}

// One entry per kind of traffic, with one candidate adapter per address; no addresses give an
// entry without adapters.
std::string NetConfigEntry(const std::string& nic_type, const std::vector<std::string>& addresses) {
  std::string out =
      "<VirtualNicManagerNetConfig xsi:type=\"VirtualNicManagerNetConfig\"><nicType>" + nic_type +
      "</nicType><multiSelectAllowed>true</multiSelectAllowed>";
  for (const std::string& a : addresses) out += Adapter(a);
  return out + "</VirtualNicManagerNetConfig>";
}

}  // namespace

MgmtEstate::MgmtEstate(MgmtInventory& inventory, MgmtRef root)
    : inventory_(inventory), root_(std::move(root)) {
  inventory_.Set(root_, "name", MgmtValue::Text("Datacenters"));
  // The root has no parent; the property is written as unset so that it is still present for a
  // reader walking upwards.
  inventory_.Set(root_, "parent", MgmtValue::Unset());
  inventory_.Set(root_, "childEntity", MgmtValue::Refs({}));
}

void MgmtEstate::Entity(const MgmtRef& obj, std::string name, const MgmtRef& parent) {
  inventory_.Set(obj, "name", MgmtValue::Text(name));
  inventory_.Set(obj, "parent", MgmtValue::Ref(parent));
}

void MgmtEstate::Append(const MgmtRef& parent, const std::string& path, const MgmtRef& child) {
  // The first use of a parent and path creates an empty list. Each call then writes the full list
  // again: after "a" and "b", adding "c" sets all three. A list changed directly in the inventory
  // would be overwritten by the next Append.
  std::vector<MgmtRef>& list = lists_[{parent, path}];
  list.push_back(child);
  inventory_.Set(parent, path, MgmtValue::Refs(list));
}

MgmtRef MgmtEstate::AddContainer(const MgmtRef& parent, MgmtRef obj, std::string name,
                                 const std::string& children) {
  Entity(obj, std::move(name), parent);
  // The object's own list starts out empty rather than absent, so a container without children
  // still answers for it. The path must be the one later children are appended to: "childEntity"
  // for folders, "host" for compute resources.
  inventory_.Set(obj, children, MgmtValue::Refs({}));
  Append(parent, "childEntity", obj);
  return obj;
}

MgmtRef MgmtEstate::AddFolder(const MgmtRef& parent, std::string id, std::string name) {
  return AddContainer(parent, {"Folder", std::move(id)}, std::move(name), "childEntity");
}

std::pair<MgmtRef, MgmtRef> MgmtEstate::AddDatacenter(const MgmtRef& parent, std::string id,
                                                      std::string name) {
  MgmtRef dc{"Datacenter", id};
  Entity(dc, std::move(name), parent);
  // The host folder's id is derived from the datacenter's: "dc-1" gets "dc-1-host". This is why id
  // is copied above and not moved.
  MgmtRef hosts{"Folder", id + "-host"};
  Entity(hosts, "host", dc);
  inventory_.Set(hosts, "childEntity", MgmtValue::Refs({}));
  // The host folder hangs on the datacenter through this property and is not listed in a
  // "childEntity".
  inventory_.Set(dc, "hostFolder", MgmtValue::Ref(hosts));
  Append(parent, "childEntity", dc);
  return {dc, hosts};
}

MgmtRef MgmtEstate::AddCluster(const MgmtRef& folder, std::string id, std::string name) {
  return AddContainer(folder, {"ClusterComputeResource", std::move(id)}, std::move(name), "host");
}

MgmtRef MgmtEstate::AddComputeResource(const MgmtRef& folder, std::string id, std::string name) {
  return AddContainer(folder, {"ComputeResource", std::move(id)}, std::move(name), "host");
}

MgmtRef MgmtEstate::AddHost(const MgmtRef& compute, const MgmtHost& host) {
  MgmtRef ref{"HostSystem", host.id};
  Entity(ref, host.name, compute);
  // Both "config" properties depend on the version, so without one the host's management and other
  // network entries are ignored.
  if (host.version) {
    inventory_.Set(ref, "config.product.version", MgmtValue::Text(*host.version));
    std::string entries;
    for (const auto& addresses : host.management)
      entries += NetConfigEntry("management", addresses);
    for (const auto& [kind, addresses] : host.others) entries += NetConfigEntry(kind, addresses);
    inventory_.Set(ref, "config.virtualNicManagerInfo.netConfig",
                   MgmtValue::Raw("ArrayOfVirtualNicManagerNetConfig", entries));
  }
  inventory_.Set(ref, "runtime.connectionState",
                 MgmtValue::Enum("HostSystemConnectionState", host.connection_state));
  inventory_.Set(ref, "runtime.powerState",
                 MgmtValue::Enum("HostSystemPowerState", host.power_state));
  inventory_.Set(ref, "runtime.inMaintenanceMode",
                 MgmtValue::Raw("xsd:boolean", host.in_maintenance ? "true" : "false"));
  if (host.boot_time) {
    inventory_.Set(ref, "runtime.bootTime", MgmtValue::Raw("xsd:dateTime", *host.boot_time));
  }
  if (host.port) inventory_.Set(ref, "summary.config.port", MgmtValue::Int(*host.port));
  inventory_.Set(ref, "vm", MgmtValue::Refs({}));
  // Comes last, so the compute resource lists the host only when its properties are in place.
  Append(compute, "host", ref);
  return ref;
}

MgmtRef MgmtEstate::AddVm(std::string id, std::optional<MgmtRef> host,
                          std::optional<std::string> instance_uuid) {
  MgmtRef vm{"VirtualMachine", std::move(id)};
  // The id doubles as the name. No "parent" is written, so a machine without a host is reachable
  // only by its reference.
  inventory_.Set(vm, "name", MgmtValue::Text(vm.id));
  if (host) {
    inventory_.Set(vm, "runtime.host", MgmtValue::Ref(*host));
    // Extends the "vm" list that AddHost wrote as empty, so the host is added first; adding it
    // afterwards would reset the property.
    Append(*host, "vm", vm);
  }
  if (instance_uuid) inventory_.Set(vm, "config.instanceUuid", MgmtValue::Text(*instance_uuid));
  return vm;
}

MgmtRef MgmtEstate::AddSwitch(const MgmtRef& folder, std::string id, std::string uuid,
                              const std::vector<MgmtRef>& members) {
  MgmtRef dvs{"DistributedVirtualSwitch", std::move(id)};
  Entity(dvs, dvs.id, folder);
  inventory_.Set(dvs, "uuid", MgmtValue::Text(uuid));
  if (!members.empty()) {
    std::string inner;
    // Every member is reported with the status "up"; the order given is the order listed.
    for (const MgmtRef& m : members) {
      inner += "<HostMemberRuntimeInfo xsi:type=\"HostMemberRuntimeInfo\"><host type=\"" + m.kind +
               "\">" + m.id + "</host><status>up</status></HostMemberRuntimeInfo>";
    }
    inventory_.Set(dvs, "runtime.hostMemberRuntime",
                   MgmtValue::Raw("ArrayOfHostMemberRuntimeInfo", inner));
  }
  Append(folder, "childEntity", dvs);
  return dvs;
}

void MgmtPlayHost(MgmtServer& server, std::string password, const std::vector<std::string>& vms) {
  MgmtServiceContent content;
  // "HostAgent" is the API type by which a client tells a single host from a vCenter server, which
  // reports "VirtualCenter".
  content.api_type = "HostAgent";
  content.root_folder = "ha-folder-root";
  server.SetServiceContent(content);
  server.SetAccount("root", std::move(password));
  MgmtInventory& inventory = server.Inventory();
  const MgmtRef host{"HostSystem", "ha-host"};
  inventory.Set(host, "name", MgmtValue::Text("localhost.localdomain"));
  std::vector<MgmtRef> refs;
  for (const std::string& id : vms) {
    MgmtRef vm{"VirtualMachine", id};
    inventory.Set(vm, "name", MgmtValue::Text(id));
    inventory.Set(vm, "runtime.host", MgmtValue::Ref(host));
    inventory.Set(vm, "config.instanceUuid", MgmtValue::Text("uuid-" + id));
    refs.push_back(vm);
  }
  // Written once after the loop, when the machines it refers to exist; with no ids the host gets
  // an empty list.
  inventory.Set(host, "vm", MgmtValue::Refs(refs));
}

}  // namespace peldor::testing
