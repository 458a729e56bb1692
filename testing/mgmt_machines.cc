/*
 * Builds the property values that describe a virtual machine's snapshots, devices and guest
 * network, and answers the calls that act on machines and their containers. Serve picks the
 * handler by method name; the handlers write their effect to the inventory, start or serve a task,
 * or make a lease, so a client sees the outcome in later property queries. Disk changes and the id
 * counter are the state kept here, and their mutex is released before any call into the inventory,
 * the tasks or the leases.
 */
#include "testing/mgmt_machines.h"

#include <charconv>

#include "testing/mgmt_replies.h"

namespace peldor::testing {
namespace {

// The inventory's escaping of text.
std::string MachineText(std::string_view text) { return MgmtValue::Text(text).inner; }

std::string RefElement(std::string_view element, const MgmtRef& ref) {
  return "<" + std::string(element) + " type=\"" + MachineText(ref.kind) + "\">" +
         MachineText(ref.id) + "</" + std::string(element) + ">";
}

// Calls itself for the children, so a root with one child gives a rootSnapshotList element that
// holds a childSnapshotList element. A node without children adds an empty string, which ends the
// recursion.
std::string SnapshotTrees(const MgmtRef& vm, const std::vector<MgmtSnapshot>& nodes,
                          std::string_view element) {
  std::string xml;
  for (const MgmtSnapshot& node : nodes) {
    xml += "<" + std::string(element) + ">" +
           RefElement("snapshot", {"VirtualMachineSnapshot", node.id}) + RefElement("vm", vm) +
           "<name>" + MachineText(node.name) +
           "</name><description></description><createTime>2024-05-01T12:00:00Z</createTime>"
           "<state>poweredOff</state><quiesced>false</quiesced>" +
           SnapshotTrees(vm, node.children, "childSnapshotList") + "</" + std::string(element) +
           ">";
  }
  return xml;
}

// Gives 0 when the argument's text does not begin with a number.
std::int64_t Int64Argument(std::string_view body, std::string_view name) {
  const std::string text = MgmtArgument(body, name);
  std::int64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

std::string Response(const std::string& method, const std::string& returnval) {
  return "<" + method + "Response xmlns=\"urn:dal25\">" + returnval + "</" + method + "Response>";
}

}  // namespace

// The first root is reported as the current snapshot, whatever its children; without roots the
// information has no content at all.
MgmtValue MgmtSnapshotInfo(const MgmtRef& vm, const std::vector<MgmtSnapshot>& roots) {
  std::string inner;
  if (!roots.empty()) {
    inner += RefElement("currentSnapshot", {"VirtualMachineSnapshot", roots.front().id});
  }
  return MgmtValue::Raw("VirtualMachineSnapshotInfo",
                        inner + SnapshotTrees(vm, roots, "rootSnapshotList"));
}

// The argument is markup, not text, so the caller must have escaped the values inside it.
MgmtValue MgmtDevices(std::string_view devices_xml) {
  return MgmtValue::Raw("ArrayOfVirtualDevice", devices_xml);
}

MgmtValue MgmtGuestNet(const std::vector<MgmtGuestNic>& nics) {
  std::string inner;
  for (const MgmtGuestNic& nic : nics) {
    inner += "<GuestNicInfo><macAddress>" + MachineText(nic.mac) +
             "</macAddress><connected>true</connected><deviceConfigId>4000</deviceConfigId>"
             "<ipConfig>";
    // An adapter without addresses still gets its ipConfig element, only an empty one.
    for (const std::string& ip : nic.ips) {
      inner += "<ipAddress><ipAddress>" + MachineText(ip) +
               "</ipAddress><prefixLength>24</prefixLength></ipAddress>";
    }
    inner += "</ipConfig></GuestNicInfo>";
  }
  return MgmtValue::Raw("ArrayOfGuestNicInfo", inner);
}

void MgmtMachines::SetDiskChanges(const MgmtRef& vm, std::int32_t device_key,
                                  MgmtDiskChanges changes) {
  std::lock_guard lock(mu_);
  // Keyed by machine and device together, as two machines can use the same device key; a second
  // call for the same disk replaces the first.
  disk_changes_[{vm, device_key}] = std::move(changes);
}

std::optional<SoapReply> MgmtMachines::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  const std::optional<MgmtRef> target = MgmtTarget(req.body);
  // A request without a target is declined in the same way as an unknown method.
  if (!target) return std::nullopt;
  // On a target of another kind this method matches nothing further down either and ends at the
  // final nullopt.
  if (method == "PowerOnVM_Task" && target->kind == "VirtualMachine") return PowerOn(req, *target);
  if (method == "PowerOnMultiVM_Task") return PowerOnMulti(req);
  if (method == "QueryChangedDiskAreas") return DiskChanges(req, *target);
  if (method == "ExportVm" || method == "ImportVApp") return Lease(req);
  // The last two arguments are the prefix of the new object's id and the parent's property that
  // lists it. Resource pools and vApps are listed under "resourcePool", the others under
  // "childEntity".
  if (method == "CreateFolder") return Create(req, *target, "Folder", "group-v", "childEntity");
  if (method == "CreateStoragePod") {
    return Create(req, *target, "StoragePod", "group-p", "childEntity");
  }
  if (method == "CreateDatacenter") {
    return Create(req, *target, "Datacenter", "datacenter-", "childEntity");
  }
  if (method == "CreateClusterEx") {
    return Create(req, *target, "ClusterComputeResource", "domain-c", "childEntity");
  }
  if (method == "CreateResourcePool") {
    return Create(req, *target, "ResourcePool", "resgroup-", "resourcePool");
  }
  if (method == "CreateVApp") {
    return Create(req, *target, "VirtualApp", "resgroup-v", "resourcePool");
  }
  if (method == "MarkAsTemplate" || method == "MarkAsVirtualMachine") {
    inventory_.Set(*target, "summary.config.template",
                   MgmtValue::Raw("xsd:boolean", method == "MarkAsTemplate" ? "true" : "false"));
    return MgmtEmpty(method);
  }
  // These are only acknowledged: the reply is empty and the inventory stays as it was.
  static const std::vector<std::string> kWithoutResult = {
      "ShutdownGuest",         "RebootGuest",     "RefreshStorageInfo", "UnregisterVM",
      "MountToolsInstaller",   "AnswerVM",        "DestroyChildren",    "UpdateConfig",
      "UnmountToolsInstaller", "UpdateVAppConfig"};
  for (const std::string& m : kWithoutResult) {
    if (method == m) return MgmtEmpty(method);
  }
  return std::nullopt;
}

SoapReply MgmtMachines::PowerOn(const SoapRequest& req, const MgmtRef& vm) {
  const std::optional<MgmtValue> state = inventory_.Get(vm, "summary.runtime.powerState");
  // A machine that is already on gets a task that ends in error, not a fault in reply to the call,
  // so the client learns of it by following the task. A machine whose power state was never set
  // passes as not powered on.
  if (state && state->inner == "poweredOn") {
    return tasks_.Start(req, {{"error", 0, "", "", "InvalidPowerState",
                               "The attempted operation cannot be performed in the current "
                               "state (Powered on)."}});
  }
  // A scripted power-on may fail: its outcome is the test's to set.
  if (!tasks_.HasScript(req.operation)) {
    // Written before the task is served, so a client that sees the task succeed already reads the
    // new power state.
    inventory_.Set(vm, "summary.runtime.powerState",
                   MgmtValue::Enum("VirtualMachinePowerState", "poweredOn"));
  }
  return *tasks_.Serve(req);
}

SoapReply MgmtMachines::PowerOnMulti(const SoapRequest& req) {
  // The arguments give only identifiers, so the kind is supplied here. Unlike PowerOn, this looks
  // neither at the current state nor for a script.
  for (const std::string& id : MgmtArguments(req.body, "vm")) {
    inventory_.Set({"VirtualMachine", id}, "summary.runtime.powerState",
                   MgmtValue::Enum("VirtualMachinePowerState", "poweredOn"));
  }
  return *tasks_.Serve(req);
}

SoapReply MgmtMachines::DiskChanges(const SoapRequest& req, const MgmtRef& vm) {
  const std::int64_t offset = Int64Argument(req.body, "startOffset");
  const auto key = static_cast<std::int32_t>(Int64Argument(req.body, "deviceKey"));
  // The answer for a disk without an entry: a startOffset of 4096 gives start 4096, length 0 and
  // no changed areas. A stored entry replaces it whole, with its own start offset.
  MgmtDiskChanges changes{offset, 0, {}};
  {
    // Copies the entry under the lock, so the text below is built without holding it.
    std::lock_guard lock(mu_);
    if (auto it = disk_changes_.find({vm, key}); it != disk_changes_.end()) changes = it->second;
  }
  std::string info = "<returnval><startOffset>" + std::to_string(changes.start_offset) +
                     "</startOffset><length>" + std::to_string(changes.length) + "</length>";
  for (const auto& [start, length] : changes.areas) {
    info += "<changedArea><start>" + std::to_string(start) + "</start><length>" +
            std::to_string(length) + "</length></changedArea>";
  }
  return MgmtOk(Response(req.operation, info + "</returnval>"));
}

SoapReply MgmtMachines::Lease(const SoapRequest& req) {
  // The new lease is left in its initial state; moving it on is up to the test, through the lease
  // setters.
  const MgmtRef lease = leases_.Add(NextId("lease-"));
  return MgmtOk(Response(req.operation, RefElement("returnval", lease)));
}

SoapReply MgmtMachines::Create(const SoapRequest& req, const MgmtRef& parent,
                               const std::string& kind, const std::string& id_prefix,
                               const std::string& list) {
  const MgmtRef made{kind, NextId(id_prefix)};
  // The new object gets its name and parent before the parent's list mentions it, so a client that
  // follows the list finds both set.
  inventory_.Set(made, "name", MgmtValue::Text(MgmtArgument(req.body, "name")));
  inventory_.Set(made, "parent", MgmtValue::Ref(parent));
  std::vector<MgmtRef> children;
  // Set replaces a property whole, so the list is read, extended and written back: a parent
  // listing group-v1 then lists group-v1 and group-v2. A parent without the property starts an
  // empty list.
  if (std::optional<MgmtValue> before = inventory_.Get(parent, list)) children = before->refs;
  children.push_back(made);
  inventory_.Set(parent, list, MgmtValue::Refs(children));
  return MgmtOk(Response(req.operation, RefElement("returnval", made)));
}

std::string MgmtMachines::NextId(const std::string& prefix) {
  std::lock_guard lock(mu_);
  // One counter serves every prefix, so numbers are not repeated across kinds: after lease-7 the
  // next folder is group-v8.
  return prefix + std::to_string(next_id_++);
}

}  // namespace peldor::testing
