// The virtual machines and inventory containers of the stand-in management server
// (mgmt_server.h): the methods of machines, folders, datacenters, resource pools and virtual
// applications that answer from the inventory rather than by a task script, and writers of the
// property values their readers need (snapshot trees, devices, guest cards).
//
// Served:
// - PowerOnVM_Task on a machine whose "summary.runtime.powerState" is "poweredOn" starts a task
//   that fails with the fault InvalidPowerState; on any other machine it starts a task of the
//   method's script, and powers the machine on when the method has no script of its own.
//   PowerOnMultiVM_Task powers each "vm" on and starts a task of its script.
// - QueryChangedDiskAreas answers the changes set for the machine's disk (SetDiskChanges), or
//   none from the asked offset.
// - ExportVm and ImportVApp make a new lease ("HttpTrelvLease", "lease-<n>", mgmt_leases.h) in
//   the state "initializing" and answer it.
// - CreateFolder, CreateStoragePod, CreateDatacenter, CreateClusterEx, CreateResourcePool and
//   CreateVApp make an object of their kind with the requested "name", add it to the
//   "childEntity" (folders) or "resourcePool" (pools) of the object they were sent to, and
//   answer it.
// - MarkAsTemplate and MarkAsVirtualMachine set "summary.config.template"; ShutdownGuest,
//   RebootGuest, RefreshStorageInfo, UnregisterVM, MountToolsInstaller, UnmountToolsInstaller,
//   AnswerVM, DestroyChildren, UpdateConfig and UpdateVAppConfig answer without result.
//
// Safe to use from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/mgmt_leases.h"
#include "testing/mgmt_tasks.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// One node of a machine's snapshot tree.
struct MgmtSnapshot {
  std::string id;  // the snapshot object's identifier ("snapshot-<n>")
  std::string name;
  std::vector<MgmtSnapshot> children{};
};

// The value of a machine's "snapshot": its tree, the first root the current snapshot.
MgmtValue MgmtSnapshotInfo(const MgmtRef& vm, const std::vector<MgmtSnapshot>& roots);
// The value of "config.hardware.device": `devices_xml` holds one <VirtualDevice xsi:type="...">
// element per device.
MgmtValue MgmtDevices(std::string_view devices_xml);

// One network card as the guest reports it in "guest.net".
struct MgmtGuestNic {
  std::string mac;
  std::vector<std::string> ips;
};
MgmtValue MgmtGuestNet(const std::vector<MgmtGuestNic>& nics);

// What QueryChangedDiskAreas answers for one disk.
struct MgmtDiskChanges {
  std::int64_t start_offset = 0;
  std::int64_t length = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> areas;  // start, length
};

class MgmtMachines {
 public:
  MgmtMachines(MgmtInventory& inventory, MgmtTasks& tasks, MgmtLeases& leases)
      : inventory_(inventory), tasks_(tasks), leases_(leases) {}

  void SetDiskChanges(const MgmtRef& vm, std::int32_t device_key, MgmtDiskChanges changes);

  // The answer to one of the methods above; none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req);

 private:
  SoapReply PowerOn(const SoapRequest& req, const MgmtRef& vm);
  SoapReply PowerOnMulti(const SoapRequest& req);
  SoapReply DiskChanges(const SoapRequest& req, const MgmtRef& vm);
  SoapReply Lease(const SoapRequest& req);
  SoapReply Create(const SoapRequest& req, const MgmtRef& parent, const std::string& kind,
                   const std::string& id_prefix, const std::string& list);
  std::string NextId(const std::string& prefix);

  MgmtInventory& inventory_;
  MgmtTasks& tasks_;
  MgmtLeases& leases_;
  std::mutex mu_;
  std::map<std::pair<MgmtRef, std::int32_t>, MgmtDiskChanges> disk_changes_;
  int next_id_ = 100;
};

}  // namespace peldor::testing
