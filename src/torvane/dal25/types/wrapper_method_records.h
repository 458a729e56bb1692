// The request and response records of the API methods that only the managed-object wrappers call
// (and of Refresh, which they place in a request body of their own): This (the element "_this"),
// then the arguments the wrappers fill; a method ending in "_Task" answers with the reference of
// the server's task. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// A request that names only its target object.
#define PELDOR_DAL25_THIS_ONLY_REQUEST(M) \
  struct M {                              \
    types::ManagedObjectReference This;   \
  };                                      \
  PELDOR_RECORD(M, "types", PELDOR_FIELD(This, R"(xml:"_this")"))
// The response of a method that starts a server task: the task's reference.
#define PELDOR_DAL25_TASK_RESPONSE(M)        \
  struct M##Response {                       \
    types::ManagedObjectReference Returnval; \
  };                                         \
  PELDOR_RECORD(M##Response, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))
// The response of a method without result.
#define PELDOR_DAL25_EMPTY_RESPONSE(M) \
  struct M##Response {};               \
  PELDOR_RECORD(M##Response, "types")

struct PlacementSpec {};
PELDOR_RECORD(PlacementSpec, "types")

struct PlacementResult {};
PELDOR_RECORD(PlacementResult, "types")

PELDOR_DAL25_THIS_ONLY_REQUEST(AcquireTicket)
PELDOR_DAL25_EMPTY_RESPONSE(AcquireTicket)

PELDOR_DAL25_THIS_ONLY_REQUEST(AddDVPortgroup_Task)
PELDOR_DAL25_TASK_RESPONSE(AddDVPortgroup_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(AddHost_Task)
PELDOR_DAL25_TASK_RESPONSE(AddHost_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(AddPortGroup)
PELDOR_DAL25_EMPTY_RESPONSE(AddPortGroup)

PELDOR_DAL25_THIS_ONLY_REQUEST(AddServiceConsoleVirtualNic)
PELDOR_DAL25_EMPTY_RESPONSE(AddServiceConsoleVirtualNic)

PELDOR_DAL25_THIS_ONLY_REQUEST(AddStandaloneHost_Task)
PELDOR_DAL25_TASK_RESPONSE(AddStandaloneHost_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(AddVirtualNic)
PELDOR_DAL25_EMPTY_RESPONSE(AddVirtualNic)

PELDOR_DAL25_THIS_ONLY_REQUEST(AddVirtualSwitch)
PELDOR_DAL25_EMPTY_RESPONSE(AddVirtualSwitch)

PELDOR_DAL25_THIS_ONLY_REQUEST(AnswerVM)
PELDOR_DAL25_EMPTY_RESPONSE(AnswerVM)

PELDOR_DAL25_THIS_ONLY_REQUEST(AttachDisk_Task)
PELDOR_DAL25_TASK_RESPONSE(AttachDisk_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(AttachScsiLun)
PELDOR_DAL25_EMPTY_RESPONSE(AttachScsiLun)

PELDOR_DAL25_THIS_ONLY_REQUEST(CancelTask)
PELDOR_DAL25_EMPTY_RESPONSE(CancelTask)

PELDOR_DAL25_THIS_ONLY_REQUEST(CloneVApp_Task)
PELDOR_DAL25_TASK_RESPONSE(CloneVApp_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(CloneVM_Task)
PELDOR_DAL25_TASK_RESPONSE(CloneVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ComputeDiskPartitionInfo)
PELDOR_DAL25_EMPTY_RESPONSE(ComputeDiskPartitionInfo)

PELDOR_DAL25_THIS_ONLY_REQUEST(CopyDatastoreFile_Task)
PELDOR_DAL25_TASK_RESPONSE(CopyDatastoreFile_Task)

struct CopyVirtualDisk_Task {
  types::ManagedObjectReference This;
  std::string SourceName;
  std::optional<types::ManagedObjectReference> SourceDatacenter;
  std::string DestName;
  std::optional<types::ManagedObjectReference> DestDatacenter;
  std::optional<bool> Force;
};
PELDOR_RECORD(CopyVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SourceName, R"(xml:"sourceName")"),
              PELDOR_FIELD(SourceDatacenter, R"(xml:"sourceDatacenter,omitempty")"),
              PELDOR_FIELD(DestName, R"(xml:"destName")"),
              PELDOR_FIELD(DestDatacenter, R"(xml:"destDatacenter,omitempty")"),
              PELDOR_FIELD(Force, R"(xml:"force,omitempty")"))

PELDOR_DAL25_TASK_RESPONSE(CopyVirtualDisk_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateChildVM_Task)
PELDOR_DAL25_TASK_RESPONSE(CreateChildVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateClusterEx)
PELDOR_DAL25_EMPTY_RESPONSE(CreateClusterEx)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateDatacenter)
PELDOR_DAL25_EMPTY_RESPONSE(CreateDatacenter)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateDVS_Task)
PELDOR_DAL25_TASK_RESPONSE(CreateDVS_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateFolder)
PELDOR_DAL25_EMPTY_RESPONSE(CreateFolder)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateKelfsDatastore)
PELDOR_DAL25_EMPTY_RESPONSE(CreateKelfsDatastore)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateLocalDatastore)
PELDOR_DAL25_EMPTY_RESPONSE(CreateLocalDatastore)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateNasDatastore)
PELDOR_DAL25_EMPTY_RESPONSE(CreateNasDatastore)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateResourcePool)
PELDOR_DAL25_EMPTY_RESPONSE(CreateResourcePool)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateSnapshot_Task)
PELDOR_DAL25_TASK_RESPONSE(CreateSnapshot_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateStoragePod)
PELDOR_DAL25_EMPTY_RESPONSE(CreateStoragePod)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateUser)
PELDOR_DAL25_EMPTY_RESPONSE(CreateUser)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateVApp)
PELDOR_DAL25_EMPTY_RESPONSE(CreateVApp)

struct CreateVirtualDisk_Task {
  types::ManagedObjectReference This;
  std::string Name;
  std::optional<types::ManagedObjectReference> Datacenter;
};
PELDOR_RECORD(CreateVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))

PELDOR_DAL25_TASK_RESPONSE(CreateVirtualDisk_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(CreateVM_Task)
PELDOR_DAL25_TASK_RESPONSE(CreateVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(CustomizeVM_Task)
PELDOR_DAL25_TASK_RESPONSE(CustomizeVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(DeleteDatastoreFile_Task)
PELDOR_DAL25_TASK_RESPONSE(DeleteDatastoreFile_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(DeleteDurvObjects)
PELDOR_DAL25_EMPTY_RESPONSE(DeleteDurvObjects)

struct DeleteVirtualDisk_Task {
  types::ManagedObjectReference This;
  std::string Name;
  std::optional<types::ManagedObjectReference> Datacenter;
};
PELDOR_RECORD(DeleteVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))

PELDOR_DAL25_TASK_RESPONSE(DeleteVirtualDisk_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(DeselectVnicForNicType)
PELDOR_DAL25_EMPTY_RESPONSE(DeselectVnicForNicType)

PELDOR_DAL25_THIS_ONLY_REQUEST(Destroy_Task)
PELDOR_DAL25_TASK_RESPONSE(Destroy_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(DestroyChildren)
PELDOR_DAL25_EMPTY_RESPONSE(DestroyChildren)

PELDOR_DAL25_THIS_ONLY_REQUEST(DetachDisk_Task)
PELDOR_DAL25_TASK_RESPONSE(DetachDisk_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(DisableRuleset)
PELDOR_DAL25_EMPTY_RESPONSE(DisableRuleset)

PELDOR_DAL25_THIS_ONLY_REQUEST(DisconnectHost_Task)
PELDOR_DAL25_TASK_RESPONSE(DisconnectHost_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(EnableRuleset)
PELDOR_DAL25_EMPTY_RESPONSE(EnableRuleset)

PELDOR_DAL25_THIS_ONLY_REQUEST(EnterMaintenanceMode_Task)
PELDOR_DAL25_TASK_RESPONSE(EnterMaintenanceMode_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ExitMaintenanceMode_Task)
PELDOR_DAL25_TASK_RESPONSE(ExitMaintenanceMode_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ExportVm)
PELDOR_DAL25_EMPTY_RESPONSE(ExportVm)

PELDOR_DAL25_THIS_ONLY_REQUEST(FetchDVPorts)
PELDOR_DAL25_EMPTY_RESPONSE(FetchDVPorts)

struct GenerateCertificateSigningRequest {
  types::ManagedObjectReference This;
  bool UseIpAddressAsCommonName = false;
};
PELDOR_RECORD(GenerateCertificateSigningRequest, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UseIpAddressAsCommonName, R"(xml:"useIpAddressAsCommonName")"))

struct GenerateCertificateSigningRequestResponse {
  std::string Returnval;
};
PELDOR_RECORD(GenerateCertificateSigningRequestResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct GenerateCertificateSigningRequestByDn {
  types::ManagedObjectReference This;
  std::string DistinguishedName;
};
PELDOR_RECORD(GenerateCertificateSigningRequestByDn, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DistinguishedName, R"(xml:"distinguishedName")"))

struct GenerateCertificateSigningRequestByDnResponse {
  std::string Returnval;
};
PELDOR_RECORD(GenerateCertificateSigningRequestByDnResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(GetDurvObjExtAttrs)
PELDOR_DAL25_EMPTY_RESPONSE(GetDurvObjExtAttrs)

PELDOR_DAL25_THIS_ONLY_REQUEST(HttpTrelvLeaseAbort)
PELDOR_DAL25_EMPTY_RESPONSE(HttpTrelvLeaseAbort)

PELDOR_DAL25_THIS_ONLY_REQUEST(HttpTrelvLeaseComplete)
PELDOR_DAL25_EMPTY_RESPONSE(HttpTrelvLeaseComplete)

PELDOR_DAL25_THIS_ONLY_REQUEST(HttpTrelvLeaseGetManifest)
PELDOR_DAL25_EMPTY_RESPONSE(HttpTrelvLeaseGetManifest)

PELDOR_DAL25_THIS_ONLY_REQUEST(HttpTrelvLeaseProgress)
PELDOR_DAL25_EMPTY_RESPONSE(HttpTrelvLeaseProgress)

PELDOR_DAL25_THIS_ONLY_REQUEST(ImportVApp)
PELDOR_DAL25_EMPTY_RESPONSE(ImportVApp)

struct InflateVirtualDisk_Task {
  types::ManagedObjectReference This;
  std::string Name;
  std::optional<types::ManagedObjectReference> Datacenter;
};
PELDOR_RECORD(InflateVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))

PELDOR_DAL25_TASK_RESPONSE(InflateVirtualDisk_Task)

struct InstallServerCertificate {
  types::ManagedObjectReference This;
  std::string Cert;
};
PELDOR_RECORD(InstallServerCertificate, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Cert, R"(xml:"cert")"))

PELDOR_DAL25_EMPTY_RESPONSE(InstallServerCertificate)

PELDOR_DAL25_THIS_ONLY_REQUEST(InstantClone_Task)
PELDOR_DAL25_TASK_RESPONSE(InstantClone_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ListCACertificateRevocationLists)
struct ListCACertificateRevocationListsResponse {
  std::vector<std::string> Returnval;
};
PELDOR_RECORD(ListCACertificateRevocationListsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(ListCACertificates)
struct ListCACertificatesResponse {
  std::vector<std::string> Returnval;
};
PELDOR_RECORD(ListCACertificatesResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(MakeDirectory)
PELDOR_DAL25_EMPTY_RESPONSE(MakeDirectory)

PELDOR_DAL25_THIS_ONLY_REQUEST(MarkAsLocal_Task)
PELDOR_DAL25_TASK_RESPONSE(MarkAsLocal_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MarkAsNonLocal_Task)
PELDOR_DAL25_TASK_RESPONSE(MarkAsNonLocal_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MarkAsNonSsd_Task)
PELDOR_DAL25_TASK_RESPONSE(MarkAsNonSsd_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MarkAsSsd_Task)
PELDOR_DAL25_TASK_RESPONSE(MarkAsSsd_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MarkAsTemplate)
PELDOR_DAL25_EMPTY_RESPONSE(MarkAsTemplate)

PELDOR_DAL25_THIS_ONLY_REQUEST(MarkAsVirtualMachine)
PELDOR_DAL25_EMPTY_RESPONSE(MarkAsVirtualMachine)

PELDOR_DAL25_THIS_ONLY_REQUEST(MigrateVM_Task)
PELDOR_DAL25_TASK_RESPONSE(MigrateVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MountToolsInstaller)
PELDOR_DAL25_EMPTY_RESPONSE(MountToolsInstaller)

PELDOR_DAL25_THIS_ONLY_REQUEST(MoveDatastoreFile_Task)
PELDOR_DAL25_TASK_RESPONSE(MoveDatastoreFile_Task)

struct MoveInto_Task {
  types::ManagedObjectReference This;
  std::vector<types::ManagedObjectReference> Host;
};
PELDOR_RECORD(MoveInto_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))

PELDOR_DAL25_TASK_RESPONSE(MoveInto_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MoveIntoFolder_Task)
PELDOR_DAL25_TASK_RESPONSE(MoveIntoFolder_Task)

struct MoveVirtualDisk_Task {
  types::ManagedObjectReference This;
  std::string SourceName;
  std::optional<types::ManagedObjectReference> SourceDatacenter;
  std::string DestName;
  std::optional<types::ManagedObjectReference> DestDatacenter;
  std::optional<bool> Force;
};
PELDOR_RECORD(MoveVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SourceName, R"(xml:"sourceName")"),
              PELDOR_FIELD(SourceDatacenter, R"(xml:"sourceDatacenter,omitempty")"),
              PELDOR_FIELD(DestName, R"(xml:"destName")"),
              PELDOR_FIELD(DestDatacenter, R"(xml:"destDatacenter,omitempty")"),
              PELDOR_FIELD(Force, R"(xml:"force,omitempty")"))

PELDOR_DAL25_TASK_RESPONSE(MoveVirtualDisk_Task)

struct PlaceVm {
  types::ManagedObjectReference This;
  types::PlacementSpec PlacementSpec;
};
PELDOR_RECORD(PlaceVm, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(PlacementSpec, R"(xml:"placementSpec")"))

struct PlaceVmResponse {
  types::PlacementResult Returnval;
};
PELDOR_RECORD(PlaceVmResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(PowerOffVApp_Task)
PELDOR_DAL25_TASK_RESPONSE(PowerOffVApp_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(PowerOffVM_Task)
PELDOR_DAL25_TASK_RESPONSE(PowerOffVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(PowerOnMultiVM_Task)
PELDOR_DAL25_TASK_RESPONSE(PowerOnMultiVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(PowerOnVApp_Task)
PELDOR_DAL25_TASK_RESPONSE(PowerOnVApp_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(PowerOnVM_Task)
PELDOR_DAL25_TASK_RESPONSE(PowerOnVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(PutUsbScanCodes)
PELDOR_DAL25_EMPTY_RESPONSE(PutUsbScanCodes)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryAvailableDisksForKelfs)
PELDOR_DAL25_EMPTY_RESPONSE(QueryAvailableDisksForKelfs)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryChangedDiskAreas)
PELDOR_DAL25_EMPTY_RESPONSE(QueryChangedDiskAreas)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryConfigTarget)
PELDOR_DAL25_EMPTY_RESPONSE(QueryConfigTarget)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryDateTime)
PELDOR_DAL25_EMPTY_RESPONSE(QueryDateTime)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryDurvObjectUuidsByFilter)
PELDOR_DAL25_EMPTY_RESPONSE(QueryDurvObjectUuidsByFilter)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryKelfsDatastoreCreateOptions)
PELDOR_DAL25_EMPTY_RESPONSE(QueryKelfsDatastoreCreateOptions)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryNetworkHint)
PELDOR_DAL25_EMPTY_RESPONSE(QueryNetworkHint)

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryUnresolvedKelfsVolume)
PELDOR_DAL25_EMPTY_RESPONSE(QueryUnresolvedKelfsVolume)

struct QueryVirtualDiskUuid {
  types::ManagedObjectReference This;
  std::string Name;
  std::optional<types::ManagedObjectReference> Datacenter;
};
PELDOR_RECORD(QueryVirtualDiskUuid, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))

struct QueryVirtualDiskUuidResponse {
  std::string Returnval;
};
PELDOR_RECORD(QueryVirtualDiskUuidResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(RebootGuest)
PELDOR_DAL25_EMPTY_RESPONSE(RebootGuest)

struct ReconfigureComputeResource_Task {
  types::ManagedObjectReference This;
  bool Modify = false;
};
PELDOR_RECORD(ReconfigureComputeResource_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Modify, R"(xml:"modify")"))

PELDOR_DAL25_TASK_RESPONSE(ReconfigureComputeResource_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ReconfigureDVPort_Task)
PELDOR_DAL25_TASK_RESPONSE(ReconfigureDVPort_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ReconfigureDVPortgroup_Task)
PELDOR_DAL25_TASK_RESPONSE(ReconfigureDVPortgroup_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ReconfigureDvs_Task)
PELDOR_DAL25_TASK_RESPONSE(ReconfigureDvs_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ReconfigVM_Task)
PELDOR_DAL25_TASK_RESPONSE(ReconfigVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ReconnectHost_Task)
PELDOR_DAL25_TASK_RESPONSE(ReconnectHost_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshFirewall)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshFirewall)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshNetworkSystem)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshNetworkSystem)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshStorageInfo)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshStorageInfo)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshStorageSystem)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshStorageSystem)

PELDOR_DAL25_THIS_ONLY_REQUEST(RegisterVM_Task)
PELDOR_DAL25_TASK_RESPONSE(RegisterVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RelocateVM_Task)
PELDOR_DAL25_TASK_RESPONSE(RelocateVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemoveAllSnapshots_Task)
PELDOR_DAL25_TASK_RESPONSE(RemoveAllSnapshots_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemoveDatastore)
PELDOR_DAL25_EMPTY_RESPONSE(RemoveDatastore)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemovePortGroup)
PELDOR_DAL25_EMPTY_RESPONSE(RemovePortGroup)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemoveServiceConsoleVirtualNic)
PELDOR_DAL25_EMPTY_RESPONSE(RemoveServiceConsoleVirtualNic)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemoveSnapshot_Task)
PELDOR_DAL25_TASK_RESPONSE(RemoveSnapshot_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemoveUser)
PELDOR_DAL25_EMPTY_RESPONSE(RemoveUser)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemoveVirtualNic)
PELDOR_DAL25_EMPTY_RESPONSE(RemoveVirtualNic)

PELDOR_DAL25_THIS_ONLY_REQUEST(RemoveVirtualSwitch)
PELDOR_DAL25_EMPTY_RESPONSE(RemoveVirtualSwitch)

PELDOR_DAL25_THIS_ONLY_REQUEST(Rename_Task)
PELDOR_DAL25_TASK_RESPONSE(Rename_Task)

struct ReplaceCACertificatesAndCRLs {
  types::ManagedObjectReference This;
  std::vector<std::string> CaCert;
  std::vector<std::string> CaCrl;
};
PELDOR_RECORD(ReplaceCACertificatesAndCRLs, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(CaCert, R"(xml:"caCert,omitempty")"),
              PELDOR_FIELD(CaCrl, R"(xml:"caCrl,omitempty")"))

PELDOR_DAL25_EMPTY_RESPONSE(ReplaceCACertificatesAndCRLs)

PELDOR_DAL25_THIS_ONLY_REQUEST(RescanAllHba)
PELDOR_DAL25_EMPTY_RESPONSE(RescanAllHba)

PELDOR_DAL25_THIS_ONLY_REQUEST(RescanKelfs)
PELDOR_DAL25_EMPTY_RESPONSE(RescanKelfs)

PELDOR_DAL25_THIS_ONLY_REQUEST(ResetCollector)
PELDOR_DAL25_EMPTY_RESPONSE(ResetCollector)

PELDOR_DAL25_THIS_ONLY_REQUEST(ResetVM_Task)
PELDOR_DAL25_TASK_RESPONSE(ResetVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ResignatureUnresolvedKelfsVolume_Task)
PELDOR_DAL25_TASK_RESPONSE(ResignatureUnresolvedKelfsVolume_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RestartService)
PELDOR_DAL25_EMPTY_RESPONSE(RestartService)

PELDOR_DAL25_THIS_ONLY_REQUEST(RestartServiceConsoleVirtualNic)
PELDOR_DAL25_EMPTY_RESPONSE(RestartServiceConsoleVirtualNic)

PELDOR_DAL25_THIS_ONLY_REQUEST(RetrieveDiskPartitionInfo)
PELDOR_DAL25_EMPTY_RESPONSE(RetrieveDiskPartitionInfo)

PELDOR_DAL25_THIS_ONLY_REQUEST(RevertToCurrentSnapshot_Task)
PELDOR_DAL25_TASK_RESPONSE(RevertToCurrentSnapshot_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RevertToSnapshot_Task)
PELDOR_DAL25_TASK_RESPONSE(RevertToSnapshot_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RewindCollector)
PELDOR_DAL25_EMPTY_RESPONSE(RewindCollector)

PELDOR_DAL25_THIS_ONLY_REQUEST(SearchDatastore_Task)
PELDOR_DAL25_TASK_RESPONSE(SearchDatastore_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(SearchDatastoreSubFolders_Task)
PELDOR_DAL25_TASK_RESPONSE(SearchDatastoreSubFolders_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(SelectVnicForNicType)
PELDOR_DAL25_EMPTY_RESPONSE(SelectVnicForNicType)

PELDOR_DAL25_THIS_ONLY_REQUEST(SetCollectorPageSize)
PELDOR_DAL25_EMPTY_RESPONSE(SetCollectorPageSize)

PELDOR_DAL25_THIS_ONLY_REQUEST(SetCustomValue)
PELDOR_DAL25_EMPTY_RESPONSE(SetCustomValue)

PELDOR_DAL25_THIS_ONLY_REQUEST(SetTaskDescription)
PELDOR_DAL25_EMPTY_RESPONSE(SetTaskDescription)

PELDOR_DAL25_THIS_ONLY_REQUEST(SetTaskState)
PELDOR_DAL25_EMPTY_RESPONSE(SetTaskState)

struct SetVirtualDiskUuid {
  types::ManagedObjectReference This;
  std::string Name;
  std::optional<types::ManagedObjectReference> Datacenter;
  std::string Uuid;
};
PELDOR_RECORD(SetVirtualDiskUuid, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid")"))

PELDOR_DAL25_EMPTY_RESPONSE(SetVirtualDiskUuid)

struct ShrinkVirtualDisk_Task {
  types::ManagedObjectReference This;
  std::string Name;
  std::optional<types::ManagedObjectReference> Datacenter;
  std::optional<bool> Copy;
};
PELDOR_RECORD(ShrinkVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(Copy, R"(xml:"copy,omitempty")"))

PELDOR_DAL25_TASK_RESPONSE(ShrinkVirtualDisk_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ShutdownGuest)
PELDOR_DAL25_EMPTY_RESPONSE(ShutdownGuest)

PELDOR_DAL25_THIS_ONLY_REQUEST(StartService)
PELDOR_DAL25_EMPTY_RESPONSE(StartService)

PELDOR_DAL25_THIS_ONLY_REQUEST(StopService)
PELDOR_DAL25_EMPTY_RESPONSE(StopService)

PELDOR_DAL25_THIS_ONLY_REQUEST(SuspendVApp_Task)
PELDOR_DAL25_TASK_RESPONSE(SuspendVApp_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(SuspendVM_Task)
PELDOR_DAL25_TASK_RESPONSE(SuspendVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(UnmountKelfsVolume)
PELDOR_DAL25_EMPTY_RESPONSE(UnmountKelfsVolume)

PELDOR_DAL25_THIS_ONLY_REQUEST(UnmountToolsInstaller)
PELDOR_DAL25_EMPTY_RESPONSE(UnmountToolsInstaller)

PELDOR_DAL25_THIS_ONLY_REQUEST(UnregisterVM)
PELDOR_DAL25_EMPTY_RESPONSE(UnregisterVM)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateConsoleIpRouteConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateConsoleIpRouteConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateDateTime)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDateTime)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateDateTimeConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDateTimeConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateDiskPartitions)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDiskPartitions)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateDnsConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDnsConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateDurv_Task)
PELDOR_DAL25_TASK_RESPONSE(UpdateDurv_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateIpRouteConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateIpRouteConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateIpRouteTableConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateIpRouteTableConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateNetworkConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateNetworkConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateOptions)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateOptions)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdatePhysicalNicLinkSpeed)
PELDOR_DAL25_EMPTY_RESPONSE(UpdatePhysicalNicLinkSpeed)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdatePortGroup)
PELDOR_DAL25_EMPTY_RESPONSE(UpdatePortGroup)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateProgress)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateProgress)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateServiceConsoleVirtualNic)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateServiceConsoleVirtualNic)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateServicePolicy)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateServicePolicy)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateUser)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateUser)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateVAppConfig)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateVAppConfig)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateVirtualNic)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateVirtualNic)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpdateVirtualSwitch)
PELDOR_DAL25_EMPTY_RESPONSE(UpdateVirtualSwitch)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpgradeTools_Task)
PELDOR_DAL25_TASK_RESPONSE(UpgradeTools_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(UpgradeVM_Task)
PELDOR_DAL25_TASK_RESPONSE(UpgradeVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(Refresh)
PELDOR_DAL25_EMPTY_RESPONSE(Refresh)

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_WRAPPER_METHOD_RECORDS_RECORDS(X)                              \
  X(::peldor::torvane::dal25::types::AcquireTicket)                                 \
  X(::peldor::torvane::dal25::types::AcquireTicketResponse)                         \
  X(::peldor::torvane::dal25::types::AddDVPortgroup_Task)                           \
  X(::peldor::torvane::dal25::types::AddDVPortgroup_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::AddHost_Task)                                  \
  X(::peldor::torvane::dal25::types::AddHost_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::AddPortGroup)                                  \
  X(::peldor::torvane::dal25::types::AddPortGroupResponse)                          \
  X(::peldor::torvane::dal25::types::AddServiceConsoleVirtualNic)                   \
  X(::peldor::torvane::dal25::types::AddServiceConsoleVirtualNicResponse)           \
  X(::peldor::torvane::dal25::types::AddStandaloneHost_Task)                        \
  X(::peldor::torvane::dal25::types::AddStandaloneHost_TaskResponse)                \
  X(::peldor::torvane::dal25::types::AddVirtualNic)                                 \
  X(::peldor::torvane::dal25::types::AddVirtualNicResponse)                         \
  X(::peldor::torvane::dal25::types::AddVirtualSwitch)                              \
  X(::peldor::torvane::dal25::types::AddVirtualSwitchResponse)                      \
  X(::peldor::torvane::dal25::types::AnswerVM)                                      \
  X(::peldor::torvane::dal25::types::AnswerVMResponse)                              \
  X(::peldor::torvane::dal25::types::AttachDisk_Task)                               \
  X(::peldor::torvane::dal25::types::AttachDisk_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::AttachScsiLun)                                 \
  X(::peldor::torvane::dal25::types::AttachScsiLunResponse)                         \
  X(::peldor::torvane::dal25::types::CancelTask)                                    \
  X(::peldor::torvane::dal25::types::CancelTaskResponse)                            \
  X(::peldor::torvane::dal25::types::CloneVApp_Task)                                \
  X(::peldor::torvane::dal25::types::CloneVApp_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::CloneVM_Task)                                  \
  X(::peldor::torvane::dal25::types::CloneVM_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::ComputeDiskPartitionInfo)                      \
  X(::peldor::torvane::dal25::types::ComputeDiskPartitionInfoResponse)              \
  X(::peldor::torvane::dal25::types::CopyDatastoreFile_Task)                        \
  X(::peldor::torvane::dal25::types::CopyDatastoreFile_TaskResponse)                \
  X(::peldor::torvane::dal25::types::CopyVirtualDisk_Task)                          \
  X(::peldor::torvane::dal25::types::CopyVirtualDisk_TaskResponse)                  \
  X(::peldor::torvane::dal25::types::CreateChildVM_Task)                            \
  X(::peldor::torvane::dal25::types::CreateChildVM_TaskResponse)                    \
  X(::peldor::torvane::dal25::types::CreateClusterEx)                               \
  X(::peldor::torvane::dal25::types::CreateClusterExResponse)                       \
  X(::peldor::torvane::dal25::types::CreateDatacenter)                              \
  X(::peldor::torvane::dal25::types::CreateDatacenterResponse)                      \
  X(::peldor::torvane::dal25::types::CreateDVS_Task)                                \
  X(::peldor::torvane::dal25::types::CreateDVS_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::CreateFolder)                                  \
  X(::peldor::torvane::dal25::types::CreateFolderResponse)                          \
  X(::peldor::torvane::dal25::types::CreateKelfsDatastore)                          \
  X(::peldor::torvane::dal25::types::CreateKelfsDatastoreResponse)                  \
  X(::peldor::torvane::dal25::types::CreateLocalDatastore)                          \
  X(::peldor::torvane::dal25::types::CreateLocalDatastoreResponse)                  \
  X(::peldor::torvane::dal25::types::CreateNasDatastore)                            \
  X(::peldor::torvane::dal25::types::CreateNasDatastoreResponse)                    \
  X(::peldor::torvane::dal25::types::CreateResourcePool)                            \
  X(::peldor::torvane::dal25::types::CreateResourcePoolResponse)                    \
  X(::peldor::torvane::dal25::types::CreateSnapshot_Task)                           \
  X(::peldor::torvane::dal25::types::CreateSnapshot_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::CreateStoragePod)                              \
  X(::peldor::torvane::dal25::types::CreateStoragePodResponse)                      \
  X(::peldor::torvane::dal25::types::CreateUser)                                    \
  X(::peldor::torvane::dal25::types::CreateUserResponse)                            \
  X(::peldor::torvane::dal25::types::CreateVApp)                                    \
  X(::peldor::torvane::dal25::types::CreateVAppResponse)                            \
  X(::peldor::torvane::dal25::types::CreateVirtualDisk_Task)                        \
  X(::peldor::torvane::dal25::types::CreateVirtualDisk_TaskResponse)                \
  X(::peldor::torvane::dal25::types::CreateVM_Task)                                 \
  X(::peldor::torvane::dal25::types::CreateVM_TaskResponse)                         \
  X(::peldor::torvane::dal25::types::CustomizeVM_Task)                              \
  X(::peldor::torvane::dal25::types::CustomizeVM_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::DeleteDatastoreFile_Task)                      \
  X(::peldor::torvane::dal25::types::DeleteDatastoreFile_TaskResponse)              \
  X(::peldor::torvane::dal25::types::DeleteDurvObjects)                             \
  X(::peldor::torvane::dal25::types::DeleteDurvObjectsResponse)                     \
  X(::peldor::torvane::dal25::types::DeleteVirtualDisk_Task)                        \
  X(::peldor::torvane::dal25::types::DeleteVirtualDisk_TaskResponse)                \
  X(::peldor::torvane::dal25::types::DeselectVnicForNicType)                        \
  X(::peldor::torvane::dal25::types::DeselectVnicForNicTypeResponse)                \
  X(::peldor::torvane::dal25::types::Destroy_Task)                                  \
  X(::peldor::torvane::dal25::types::Destroy_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::DestroyChildren)                               \
  X(::peldor::torvane::dal25::types::DestroyChildrenResponse)                       \
  X(::peldor::torvane::dal25::types::DetachDisk_Task)                               \
  X(::peldor::torvane::dal25::types::DetachDisk_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::DisableRuleset)                                \
  X(::peldor::torvane::dal25::types::DisableRulesetResponse)                        \
  X(::peldor::torvane::dal25::types::DisconnectHost_Task)                           \
  X(::peldor::torvane::dal25::types::DisconnectHost_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::EnableRuleset)                                 \
  X(::peldor::torvane::dal25::types::EnableRulesetResponse)                         \
  X(::peldor::torvane::dal25::types::EnterMaintenanceMode_Task)                     \
  X(::peldor::torvane::dal25::types::EnterMaintenanceMode_TaskResponse)             \
  X(::peldor::torvane::dal25::types::ExitMaintenanceMode_Task)                      \
  X(::peldor::torvane::dal25::types::ExitMaintenanceMode_TaskResponse)              \
  X(::peldor::torvane::dal25::types::ExportVm)                                      \
  X(::peldor::torvane::dal25::types::ExportVmResponse)                              \
  X(::peldor::torvane::dal25::types::FetchDVPorts)                                  \
  X(::peldor::torvane::dal25::types::FetchDVPortsResponse)                          \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequest)             \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequestResponse)     \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequestByDn)         \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequestByDnResponse) \
  X(::peldor::torvane::dal25::types::GetDurvObjExtAttrs)                            \
  X(::peldor::torvane::dal25::types::GetDurvObjExtAttrsResponse)                    \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseAbort)                           \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseAbortResponse)                   \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseComplete)                        \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseCompleteResponse)                \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseGetManifest)                     \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseGetManifestResponse)             \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseProgress)                        \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseProgressResponse)                \
  X(::peldor::torvane::dal25::types::ImportVApp)                                    \
  X(::peldor::torvane::dal25::types::ImportVAppResponse)                            \
  X(::peldor::torvane::dal25::types::InflateVirtualDisk_Task)                       \
  X(::peldor::torvane::dal25::types::InflateVirtualDisk_TaskResponse)               \
  X(::peldor::torvane::dal25::types::InstallServerCertificate)                      \
  X(::peldor::torvane::dal25::types::InstallServerCertificateResponse)              \
  X(::peldor::torvane::dal25::types::InstantClone_Task)                             \
  X(::peldor::torvane::dal25::types::InstantClone_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::ListCACertificateRevocationLists)              \
  X(::peldor::torvane::dal25::types::ListCACertificateRevocationListsResponse)      \
  X(::peldor::torvane::dal25::types::ListCACertificates)                            \
  X(::peldor::torvane::dal25::types::ListCACertificatesResponse)                    \
  X(::peldor::torvane::dal25::types::MakeDirectory)                                 \
  X(::peldor::torvane::dal25::types::MakeDirectoryResponse)                         \
  X(::peldor::torvane::dal25::types::MarkAsLocal_Task)                              \
  X(::peldor::torvane::dal25::types::MarkAsLocal_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::MarkAsNonLocal_Task)                           \
  X(::peldor::torvane::dal25::types::MarkAsNonLocal_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::MarkAsNonSsd_Task)                             \
  X(::peldor::torvane::dal25::types::MarkAsNonSsd_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::MarkAsSsd_Task)                                \
  X(::peldor::torvane::dal25::types::MarkAsSsd_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::MarkAsTemplate)                                \
  X(::peldor::torvane::dal25::types::MarkAsTemplateResponse)                        \
  X(::peldor::torvane::dal25::types::MarkAsVirtualMachine)                          \
  X(::peldor::torvane::dal25::types::MarkAsVirtualMachineResponse)                  \
  X(::peldor::torvane::dal25::types::MigrateVM_Task)                                \
  X(::peldor::torvane::dal25::types::MigrateVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::MountToolsInstaller)                           \
  X(::peldor::torvane::dal25::types::MountToolsInstallerResponse)                   \
  X(::peldor::torvane::dal25::types::MoveDatastoreFile_Task)                        \
  X(::peldor::torvane::dal25::types::MoveDatastoreFile_TaskResponse)                \
  X(::peldor::torvane::dal25::types::MoveInto_Task)                                 \
  X(::peldor::torvane::dal25::types::MoveInto_TaskResponse)                         \
  X(::peldor::torvane::dal25::types::MoveIntoFolder_Task)                           \
  X(::peldor::torvane::dal25::types::MoveIntoFolder_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::MoveVirtualDisk_Task)                          \
  X(::peldor::torvane::dal25::types::MoveVirtualDisk_TaskResponse)                  \
  X(::peldor::torvane::dal25::types::PlaceVm)                                       \
  X(::peldor::torvane::dal25::types::PlaceVmResponse)                               \
  X(::peldor::torvane::dal25::types::PowerOffVApp_Task)                             \
  X(::peldor::torvane::dal25::types::PowerOffVApp_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::PowerOffVM_Task)                               \
  X(::peldor::torvane::dal25::types::PowerOffVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::PowerOnMultiVM_Task)                           \
  X(::peldor::torvane::dal25::types::PowerOnMultiVM_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::PowerOnVApp_Task)                              \
  X(::peldor::torvane::dal25::types::PowerOnVApp_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::PowerOnVM_Task)                                \
  X(::peldor::torvane::dal25::types::PowerOnVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::PutUsbScanCodes)                               \
  X(::peldor::torvane::dal25::types::PutUsbScanCodesResponse)                       \
  X(::peldor::torvane::dal25::types::QueryAvailableDisksForKelfs)                   \
  X(::peldor::torvane::dal25::types::QueryAvailableDisksForKelfsResponse)           \
  X(::peldor::torvane::dal25::types::QueryChangedDiskAreas)                         \
  X(::peldor::torvane::dal25::types::QueryChangedDiskAreasResponse)                 \
  X(::peldor::torvane::dal25::types::QueryConfigTarget)                             \
  X(::peldor::torvane::dal25::types::QueryConfigTargetResponse)                     \
  X(::peldor::torvane::dal25::types::QueryDateTime)                                 \
  X(::peldor::torvane::dal25::types::QueryDateTimeResponse)                         \
  X(::peldor::torvane::dal25::types::QueryDurvObjectUuidsByFilter)                  \
  X(::peldor::torvane::dal25::types::QueryDurvObjectUuidsByFilterResponse)          \
  X(::peldor::torvane::dal25::types::QueryKelfsDatastoreCreateOptions)              \
  X(::peldor::torvane::dal25::types::QueryKelfsDatastoreCreateOptionsResponse)      \
  X(::peldor::torvane::dal25::types::QueryNetworkHint)                              \
  X(::peldor::torvane::dal25::types::QueryNetworkHintResponse)                      \
  X(::peldor::torvane::dal25::types::QueryUnresolvedKelfsVolume)                    \
  X(::peldor::torvane::dal25::types::QueryUnresolvedKelfsVolumeResponse)            \
  X(::peldor::torvane::dal25::types::QueryVirtualDiskUuid)                          \
  X(::peldor::torvane::dal25::types::QueryVirtualDiskUuidResponse)                  \
  X(::peldor::torvane::dal25::types::RebootGuest)                                   \
  X(::peldor::torvane::dal25::types::RebootGuestResponse)                           \
  X(::peldor::torvane::dal25::types::ReconfigureComputeResource_Task)               \
  X(::peldor::torvane::dal25::types::ReconfigureComputeResource_TaskResponse)       \
  X(::peldor::torvane::dal25::types::ReconfigureDVPort_Task)                        \
  X(::peldor::torvane::dal25::types::ReconfigureDVPort_TaskResponse)                \
  X(::peldor::torvane::dal25::types::ReconfigureDVPortgroup_Task)                   \
  X(::peldor::torvane::dal25::types::ReconfigureDVPortgroup_TaskResponse)           \
  X(::peldor::torvane::dal25::types::ReconfigureDvs_Task)                           \
  X(::peldor::torvane::dal25::types::ReconfigureDvs_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::ReconfigVM_Task)                               \
  X(::peldor::torvane::dal25::types::ReconfigVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::ReconnectHost_Task)                            \
  X(::peldor::torvane::dal25::types::ReconnectHost_TaskResponse)                    \
  X(::peldor::torvane::dal25::types::RefreshFirewall)                               \
  X(::peldor::torvane::dal25::types::RefreshFirewallResponse)                       \
  X(::peldor::torvane::dal25::types::RefreshNetworkSystem)                          \
  X(::peldor::torvane::dal25::types::RefreshNetworkSystemResponse)                  \
  X(::peldor::torvane::dal25::types::RefreshStorageInfo)                            \
  X(::peldor::torvane::dal25::types::RefreshStorageInfoResponse)                    \
  X(::peldor::torvane::dal25::types::RefreshStorageSystem)                          \
  X(::peldor::torvane::dal25::types::RefreshStorageSystemResponse)                  \
  X(::peldor::torvane::dal25::types::RegisterVM_Task)                               \
  X(::peldor::torvane::dal25::types::RegisterVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::RelocateVM_Task)                               \
  X(::peldor::torvane::dal25::types::RelocateVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::RemoveAllSnapshots_Task)                       \
  X(::peldor::torvane::dal25::types::RemoveAllSnapshots_TaskResponse)               \
  X(::peldor::torvane::dal25::types::RemoveDatastore)                               \
  X(::peldor::torvane::dal25::types::RemoveDatastoreResponse)                       \
  X(::peldor::torvane::dal25::types::RemovePortGroup)                               \
  X(::peldor::torvane::dal25::types::RemovePortGroupResponse)                       \
  X(::peldor::torvane::dal25::types::RemoveServiceConsoleVirtualNic)                \
  X(::peldor::torvane::dal25::types::RemoveServiceConsoleVirtualNicResponse)        \
  X(::peldor::torvane::dal25::types::RemoveSnapshot_Task)                           \
  X(::peldor::torvane::dal25::types::RemoveSnapshot_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::RemoveUser)                                    \
  X(::peldor::torvane::dal25::types::RemoveUserResponse)                            \
  X(::peldor::torvane::dal25::types::RemoveVirtualNic)                              \
  X(::peldor::torvane::dal25::types::RemoveVirtualNicResponse)                      \
  X(::peldor::torvane::dal25::types::RemoveVirtualSwitch)                           \
  X(::peldor::torvane::dal25::types::RemoveVirtualSwitchResponse)                   \
  X(::peldor::torvane::dal25::types::Rename_Task)                                   \
  X(::peldor::torvane::dal25::types::Rename_TaskResponse)                           \
  X(::peldor::torvane::dal25::types::ReplaceCACertificatesAndCRLs)                  \
  X(::peldor::torvane::dal25::types::ReplaceCACertificatesAndCRLsResponse)          \
  X(::peldor::torvane::dal25::types::RescanAllHba)                                  \
  X(::peldor::torvane::dal25::types::RescanAllHbaResponse)                          \
  X(::peldor::torvane::dal25::types::RescanKelfs)                                   \
  X(::peldor::torvane::dal25::types::RescanKelfsResponse)                           \
  X(::peldor::torvane::dal25::types::ResetCollector)                                \
  X(::peldor::torvane::dal25::types::ResetCollectorResponse)                        \
  X(::peldor::torvane::dal25::types::ResetVM_Task)                                  \
  X(::peldor::torvane::dal25::types::ResetVM_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::ResignatureUnresolvedKelfsVolume_Task)         \
  X(::peldor::torvane::dal25::types::ResignatureUnresolvedKelfsVolume_TaskResponse) \
  X(::peldor::torvane::dal25::types::RestartService)                                \
  X(::peldor::torvane::dal25::types::RestartServiceResponse)                        \
  X(::peldor::torvane::dal25::types::RestartServiceConsoleVirtualNic)               \
  X(::peldor::torvane::dal25::types::RestartServiceConsoleVirtualNicResponse)       \
  X(::peldor::torvane::dal25::types::RetrieveDiskPartitionInfo)                     \
  X(::peldor::torvane::dal25::types::RetrieveDiskPartitionInfoResponse)             \
  X(::peldor::torvane::dal25::types::RevertToCurrentSnapshot_Task)                  \
  X(::peldor::torvane::dal25::types::RevertToCurrentSnapshot_TaskResponse)          \
  X(::peldor::torvane::dal25::types::RevertToSnapshot_Task)                         \
  X(::peldor::torvane::dal25::types::RevertToSnapshot_TaskResponse)                 \
  X(::peldor::torvane::dal25::types::RewindCollector)                               \
  X(::peldor::torvane::dal25::types::RewindCollectorResponse)                       \
  X(::peldor::torvane::dal25::types::SearchDatastore_Task)                          \
  X(::peldor::torvane::dal25::types::SearchDatastore_TaskResponse)                  \
  X(::peldor::torvane::dal25::types::SearchDatastoreSubFolders_Task)                \
  X(::peldor::torvane::dal25::types::SearchDatastoreSubFolders_TaskResponse)        \
  X(::peldor::torvane::dal25::types::SelectVnicForNicType)                          \
  X(::peldor::torvane::dal25::types::SelectVnicForNicTypeResponse)                  \
  X(::peldor::torvane::dal25::types::SetCollectorPageSize)                          \
  X(::peldor::torvane::dal25::types::SetCollectorPageSizeResponse)                  \
  X(::peldor::torvane::dal25::types::SetCustomValue)                                \
  X(::peldor::torvane::dal25::types::SetCustomValueResponse)                        \
  X(::peldor::torvane::dal25::types::SetTaskDescription)                            \
  X(::peldor::torvane::dal25::types::SetTaskDescriptionResponse)                    \
  X(::peldor::torvane::dal25::types::SetTaskState)                                  \
  X(::peldor::torvane::dal25::types::SetTaskStateResponse)                          \
  X(::peldor::torvane::dal25::types::SetVirtualDiskUuid)                            \
  X(::peldor::torvane::dal25::types::SetVirtualDiskUuidResponse)                    \
  X(::peldor::torvane::dal25::types::ShrinkVirtualDisk_Task)                        \
  X(::peldor::torvane::dal25::types::ShrinkVirtualDisk_TaskResponse)                \
  X(::peldor::torvane::dal25::types::ShutdownGuest)                                 \
  X(::peldor::torvane::dal25::types::ShutdownGuestResponse)                         \
  X(::peldor::torvane::dal25::types::StartService)                                  \
  X(::peldor::torvane::dal25::types::StartServiceResponse)                          \
  X(::peldor::torvane::dal25::types::StopService)                                   \
  X(::peldor::torvane::dal25::types::StopServiceResponse)                           \
  X(::peldor::torvane::dal25::types::SuspendVApp_Task)                              \
  X(::peldor::torvane::dal25::types::SuspendVApp_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::SuspendVM_Task)                                \
  X(::peldor::torvane::dal25::types::SuspendVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::UnmountKelfsVolume)                            \
  X(::peldor::torvane::dal25::types::UnmountKelfsVolumeResponse)                    \
  X(::peldor::torvane::dal25::types::UnmountToolsInstaller)                         \
  X(::peldor::torvane::dal25::types::UnmountToolsInstallerResponse)                 \
  X(::peldor::torvane::dal25::types::UnregisterVM)                                  \
  X(::peldor::torvane::dal25::types::UnregisterVMResponse)                          \
  X(::peldor::torvane::dal25::types::UpdateConfig)                                  \
  X(::peldor::torvane::dal25::types::UpdateConfigResponse)                          \
  X(::peldor::torvane::dal25::types::UpdateConsoleIpRouteConfig)                    \
  X(::peldor::torvane::dal25::types::UpdateConsoleIpRouteConfigResponse)            \
  X(::peldor::torvane::dal25::types::UpdateDateTime)                                \
  X(::peldor::torvane::dal25::types::UpdateDateTimeResponse)                        \
  X(::peldor::torvane::dal25::types::UpdateDateTimeConfig)                          \
  X(::peldor::torvane::dal25::types::UpdateDateTimeConfigResponse)                  \
  X(::peldor::torvane::dal25::types::UpdateDiskPartitions)                          \
  X(::peldor::torvane::dal25::types::UpdateDiskPartitionsResponse)                  \
  X(::peldor::torvane::dal25::types::UpdateDnsConfig)                               \
  X(::peldor::torvane::dal25::types::UpdateDnsConfigResponse)                       \
  X(::peldor::torvane::dal25::types::UpdateDurv_Task)                               \
  X(::peldor::torvane::dal25::types::UpdateDurv_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::UpdateIpRouteConfig)                           \
  X(::peldor::torvane::dal25::types::UpdateIpRouteConfigResponse)                   \
  X(::peldor::torvane::dal25::types::UpdateIpRouteTableConfig)                      \
  X(::peldor::torvane::dal25::types::UpdateIpRouteTableConfigResponse)              \
  X(::peldor::torvane::dal25::types::UpdateNetworkConfig)                           \
  X(::peldor::torvane::dal25::types::UpdateNetworkConfigResponse)                   \
  X(::peldor::torvane::dal25::types::UpdateOptions)                                 \
  X(::peldor::torvane::dal25::types::UpdateOptionsResponse)                         \
  X(::peldor::torvane::dal25::types::UpdatePhysicalNicLinkSpeed)                    \
  X(::peldor::torvane::dal25::types::UpdatePhysicalNicLinkSpeedResponse)            \
  X(::peldor::torvane::dal25::types::UpdatePortGroup)                               \
  X(::peldor::torvane::dal25::types::UpdatePortGroupResponse)                       \
  X(::peldor::torvane::dal25::types::UpdateProgress)                                \
  X(::peldor::torvane::dal25::types::UpdateProgressResponse)                        \
  X(::peldor::torvane::dal25::types::UpdateServiceConsoleVirtualNic)                \
  X(::peldor::torvane::dal25::types::UpdateServiceConsoleVirtualNicResponse)        \
  X(::peldor::torvane::dal25::types::UpdateServicePolicy)                           \
  X(::peldor::torvane::dal25::types::UpdateServicePolicyResponse)                   \
  X(::peldor::torvane::dal25::types::UpdateUser)                                    \
  X(::peldor::torvane::dal25::types::UpdateUserResponse)                            \
  X(::peldor::torvane::dal25::types::UpdateVAppConfig)                              \
  X(::peldor::torvane::dal25::types::UpdateVAppConfigResponse)                      \
  X(::peldor::torvane::dal25::types::UpdateVirtualNic)                              \
  X(::peldor::torvane::dal25::types::UpdateVirtualNicResponse)                      \
  X(::peldor::torvane::dal25::types::UpdateVirtualSwitch)                           \
  X(::peldor::torvane::dal25::types::UpdateVirtualSwitchResponse)                   \
  X(::peldor::torvane::dal25::types::UpgradeTools_Task)                             \
  X(::peldor::torvane::dal25::types::UpgradeTools_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::UpgradeVM_Task)                                \
  X(::peldor::torvane::dal25::types::UpgradeVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::Refresh)                                       \
  X(::peldor::torvane::dal25::types::RefreshResponse)
PELDOR_DAL25_WRAPPER_METHOD_RECORDS_RECORDS(PELDOR_DAL25_EXTERN)
