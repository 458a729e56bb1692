// The host managers, networks, option managers, history collectors and certificate managers of
// the stand-in management server (mgmt_server.h): their methods that do not start a task.
//
// Served:
// - The methods without result of the network, firewall, service, date-time, account,
//   virtual-NIC, storage and datastore systems, of switches, collectors (ResetCollector,
//   RewindCollector, SetCollectorPageSize) and certificate managers (InstallServerCertificate,
//   NotifyAffectedServices) answer without result; QueryNetworkHint, QueryUnresolvedKelfsVolume,
//   QueryAvailableDisksForKelfs and QueryKelfsDatastoreCreateOptions answer an empty list.
// - AddVirtualNic and AddServiceConsoleVirtualNic answer a new device name "vmk<n>" (from 10 up).
// - UpdateDateTime sets what QueryDateTime answers ("2024-05-01T12:00:00Z" at first).
// - CreateLocalDatastore, CreateNasDatastore and CreateKelfsDatastore make a "Datastore"
//   ("datastore-h<n>") named as asked (its local path for a NAS datastore, its volume name for a
//   KELFS one) and answer it.
// - RetrieveDiskPartitionInfo answers the partitions set for the device (none at first).
// - QueryDurvObjectUuidsByFilter answers the first `limit` of the UUIDs set (all for a limit of 0);
//   GetDurvObjExtAttrs answers the text set.
// - UpdateDurv_Task writes the request's ports into the DURV system's "config.networkInfo.port",
//   then starts a task of its script (mgmt_tasks.h).
// - UpdateOptions sets each changed value, so that QueryOptions answers it (mgmt_lookup.h).
// - FetchDVPorts answers the ports set for the switch (none at first).
// - GenerateCertificateSigningRequest and ...ByDn answer a request text that names what was asked;
//   ListCACertificates and ListCACertificateRevocationLists answer what the last
//   ReplaceCACertificatesAndCRLs sent to that manager.
//
// Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/mgmt_lookup.h"
#include "testing/mgmt_tasks.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

class MgmtHostManagers {
 public:
  MgmtHostManagers(MgmtInventory& inventory, MgmtTasks& tasks, MgmtLookup& lookup)
      : inventory_(inventory), tasks_(tasks), lookup_(lookup) {}

  // What RetrieveDiskPartitionInfo answers for `device`: <returnval> contents, one per partition
  // info.
  void SetPartitions(std::string device, std::vector<std::string> infos_xml);
  void SetDurvObjects(std::vector<std::string> uuids);
  void SetDurvObjectAttributes(std::string json);
  // What FetchDVPorts answers for the switch: <returnval> contents, one per port.
  void SetPorts(const MgmtRef& dvs, std::vector<std::string> ports_xml);

  // The answer to one of the methods above; none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req);

 private:
  SoapReply CreateDatastore(const SoapRequest& req, const std::string& name);
  SoapReply UpdateDurv(const SoapRequest& req);
  SoapReply UpdateOptions(const SoapRequest& req);

  MgmtInventory& inventory_;
  MgmtTasks& tasks_;
  MgmtLookup& lookup_;
  std::mutex mu_;
  std::map<std::string, std::vector<std::string>> partitions_;
  std::vector<std::string> durv_uuids_;
  std::string durv_attributes_ = "{}";
  std::map<MgmtRef, std::vector<std::string>> ports_;
  std::map<MgmtRef, std::pair<std::vector<std::string>, std::vector<std::string>>> ca_;
  std::string date_time_ = "2024-05-01T12:00:00Z";
  int next_nic_ = 10;
  int next_datastore_ = 1;
};

}  // namespace peldor::testing
