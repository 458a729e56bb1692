// The API methods of the management server's dal25 web services that the client offers, as
// lists of rows X(Method, "element"): the method's name (which names its request record
// types::Method, its response record types::MethodResponse, its body record MethodBody and its
// stub) and the XML element of its request (the response's is that element followed by
// "Response"). First the methods the client core calls, then the others, in alphabetical order.
// The lists are short only so that each file that defines their stubs compiles quickly. Refresh
// has a body record but no stub (refresh_body.h).
#pragma once

// Feeds code generation: a list calls the macro passed as X once per row, so one row yields the
// explicit instantiation, the body record, the stub and the Method row in the file that expands
// its list. Nothing stands between the calls, so the macro passed as X has to bring its own
// semicolon or comma. A method belongs in exactly one list, since a second row would define its
// stub and body record again. The two macros at the end join the lists, one by their rows and one
// by their suffixes, and have to name the same lists.
#define PELDOR_DAL25_METHODS_CORE_1(X)                          \
  X(AcquireCloneTicket, "AcquireCloneTicket")                   \
  X(AcquireGenericServiceTicket, "AcquireGenericServiceTicket") \
  X(AcquireLocalTicket, "AcquireLocalTicket")                   \
  X(CancelWaitForUpdates, "CancelWaitForUpdates")               \
  X(CloneSession, "CloneSession")                               \
  X(CreateCollectorForEvents, "CreateCollectorForEvents")       \
  X(CreateFilter, "CreateFilter")                               \
  X(CreatePropertyCollector, "CreatePropertyCollector")         \
  X(CurrentTime, "CurrentTime")

// The request record and the stub share a name and differ by namespace. The row Login gives
// types::Login, types::LoginResponse, LoginBody and the function methods::Login, so a caller fills
// a types::Login and passes it to methods::Login. Code that opens both namespaces would make the
// bare name ambiguous.
#define PELDOR_DAL25_METHODS_CORE_2(X)                          \
  X(DestroyCollector, "DestroyCollector")                       \
  X(DestroyPropertyCollector, "DestroyPropertyCollector")       \
  X(FindByDnsName, "FindByDnsName")                             \
  X(FindByIp, "FindByIp")                                       \
  X(Login, "Login")                                             \
  X(LoginByToken, "LoginByToken")                               \
  X(LoginExtensionByCertificate, "LoginExtensionByCertificate") \
  X(Logout, "Logout")                                           \
  X(QueryOptions, "QueryOptions")

// RetrieveProperties is the request behind mo::Ancestors. This list ends the first alphabetical
// run, and the wrapper lists start again at A, so a search for a method by its place in the
// alphabet has to look in both runs: SetLocale is here, SetTaskState in WRAPPER_13.
#define PELDOR_DAL25_METHODS_CORE_3(X)                \
  X(ReadNextEvents, "ReadNextEvents")                 \
  X(ReadPreviousEvents, "ReadPreviousEvents")         \
  X(RetrieveProperties, "RetrieveProperties")         \
  X(RetrieveServiceContent, "RetrieveServiceContent") \
  X(SessionIsActive, "SessionIsActive")               \
  X(SetLocale, "SetLocale")                           \
  X(TerminateSession, "TerminateSession")             \
  X(WaitForUpdatesEx, "WaitForUpdatesEx")

// The suffix _Task is part of the method's name and stays in both columns. AddHost_Task gives
// types::AddHost_Task, types::AddHost_TaskResponse and AddHost_TaskBody, and its response element
// is AddHost_TaskResponse. Dropping the suffix in one column would break the match with the
// records or with the element on the wire.
#define PELDOR_DAL25_METHODS_WRAPPER_1(X)                       \
  X(AcquireTicket, "AcquireTicket")                             \
  X(AddDVPortgroup_Task, "AddDVPortgroup_Task")                 \
  X(AddHost_Task, "AddHost_Task")                               \
  X(AddPortGroup, "AddPortGroup")                               \
  X(AddServiceConsoleVirtualNic, "AddServiceConsoleVirtualNic") \
  X(AddStandaloneHost_Task, "AddStandaloneHost_Task")           \
  X(AddVirtualNic, "AddVirtualNic")                             \
  X(AddVirtualSwitch, "AddVirtualSwitch")                       \
  X(AnswerVM, "AnswerVM")                                       \
  X(AttachDisk_Task, "AttachDisk_Task")                         \
  X(AttachScsiLun, "AttachScsiLun")

// The sort ignores case: CreateDatacenter comes before CreateDVS_Task, and that before
// CreateFolder. A plain byte sort would put CreateDVS_Task first, because a capital V is lower
// than a small a. Keep to this rule when adding a row.
#define PELDOR_DAL25_METHODS_WRAPPER_2(X)                 \
  X(CancelTask, "CancelTask")                             \
  X(CloneVApp_Task, "CloneVApp_Task")                     \
  X(CloneVM_Task, "CloneVM_Task")                         \
  X(ComputeDiskPartitionInfo, "ComputeDiskPartitionInfo") \
  X(CopyDatastoreFile_Task, "CopyDatastoreFile_Task")     \
  X(CopyVirtualDisk_Task, "CopyVirtualDisk_Task")         \
  X(CreateChildVM_Task, "CreateChildVM_Task")             \
  X(CreateClusterEx, "CreateClusterEx")                   \
  X(CreateDatacenter, "CreateDatacenter")                 \
  X(CreateDVS_Task, "CreateDVS_Task")                     \
  X(CreateFolder, "CreateFolder")

// The Create methods run over from WRAPPER_2, because the cut between lists follows size and not
// subject. Moving a row across the cut moves its definitions to another source file, and the old
// row has to go in the same change. The suffix can't be guessed from the verb: CreateVM_Task has
// it, CreateVApp does not.
#define PELDOR_DAL25_METHODS_WRAPPER_3(X)             \
  X(CreateKelfsDatastore, "CreateKelfsDatastore")     \
  X(CreateLocalDatastore, "CreateLocalDatastore")     \
  X(CreateNasDatastore, "CreateNasDatastore")         \
  X(CreateResourcePool, "CreateResourcePool")         \
  X(CreateSnapshot_Task, "CreateSnapshot_Task")       \
  X(CreateStoragePod, "CreateStoragePod")             \
  X(CreateUser, "CreateUser")                         \
  X(CreateVApp, "CreateVApp")                         \
  X(CreateVirtualDisk_Task, "CreateVirtualDisk_Task") \
  X(CreateVM_Task, "CreateVM_Task")

// An underscore sorts before a letter, which puts Destroy_Task ahead of DestroyChildren.
// DestroyCollector and DestroyPropertyCollector would follow here by name, but they are rows of
// CORE_2 and must not be repeated.
#define PELDOR_DAL25_METHODS_WRAPPER_4(X)                 \
  X(CustomizeVM_Task, "CustomizeVM_Task")                 \
  X(DeleteDatastoreFile_Task, "DeleteDatastoreFile_Task") \
  X(DeleteDurvObjects, "DeleteDurvObjects")               \
  X(DeleteVirtualDisk_Task, "DeleteVirtualDisk_Task")     \
  X(DeselectVnicForNicType, "DeselectVnicForNicType")     \
  X(Destroy_Task, "Destroy_Task")                         \
  X(DestroyChildren, "DestroyChildren")                   \
  X(DetachDisk_Task, "DetachDisk_Task")                   \
  X(DisableRuleset, "DisableRuleset")                     \
  X(DisconnectHost_Task, "DisconnectHost_Task")

// HttpTrelvLeaseComplete is called through CallNone, which looks at the stub's error and not at
// the response, so a reply without a response still counts as success there. The lease methods are
// cut by the alphabet: Abort and Complete are here, GetManifest and Progress in WRAPPER_6.
#define PELDOR_DAL25_METHODS_WRAPPER_5(X)                                           \
  X(EnableRuleset, "EnableRuleset")                                                 \
  X(EnterMaintenanceMode_Task, "EnterMaintenanceMode_Task")                         \
  X(ExitMaintenanceMode_Task, "ExitMaintenanceMode_Task")                           \
  X(ExportVm, "ExportVm")                                                           \
  X(FetchDVPorts, "FetchDVPorts")                                                   \
  X(GenerateCertificateSigningRequest, "GenerateCertificateSigningRequest")         \
  X(GenerateCertificateSigningRequestByDn, "GenerateCertificateSigningRequestByDn") \
  X(GetDurvObjExtAttrs, "GetDurvObjExtAttrs")                                       \
  X(HttpTrelvLeaseAbort, "HttpTrelvLeaseAbort")                                     \
  X(HttpTrelvLeaseComplete, "HttpTrelvLeaseComplete")

// A backslash joins each row to the next, and the last row has none. To add a row after
// MarkAsLocal_Task, first give that line a backslash and leave the new last line without one;
// otherwise the new row falls outside the macro.
#define PELDOR_DAL25_METHODS_WRAPPER_6(X)                                 \
  X(HttpTrelvLeaseGetManifest, "HttpTrelvLeaseGetManifest")               \
  X(HttpTrelvLeaseProgress, "HttpTrelvLeaseProgress")                     \
  X(ImportVApp, "ImportVApp")                                             \
  X(InflateVirtualDisk_Task, "InflateVirtualDisk_Task")                   \
  X(InstallServerCertificate, "InstallServerCertificate")                 \
  X(InstantClone_Task, "InstantClone_Task")                               \
  X(ListCACertificateRevocationLists, "ListCACertificateRevocationLists") \
  X(ListCACertificates, "ListCACertificates")                             \
  X(MakeDirectory, "MakeDirectory")                                       \
  X(MarkAsLocal_Task, "MarkAsLocal_Task")

// The file for this list expands it four times: for the instantiations, the body records, the
// stubs and the rows of the array. The ten rows here therefore make ten entries in that array, in
// this order, and a new row needs no edit in that file.
#define PELDOR_DAL25_METHODS_WRAPPER_7(X)             \
  X(MarkAsNonLocal_Task, "MarkAsNonLocal_Task")       \
  X(MarkAsNonSsd_Task, "MarkAsNonSsd_Task")           \
  X(MarkAsSsd_Task, "MarkAsSsd_Task")                 \
  X(MarkAsTemplate, "MarkAsTemplate")                 \
  X(MarkAsVirtualMachine, "MarkAsVirtualMachine")     \
  X(MigrateVM_Task, "MigrateVM_Task")                 \
  X(MountToolsInstaller, "MountToolsInstaller")       \
  X(MoveDatastoreFile_Task, "MoveDatastoreFile_Task") \
  X(MoveInto_Task, "MoveInto_Task")                   \
  X(MoveIntoFolder_Task, "MoveIntoFolder_Task")

// Capitals differ from row to row and have to be kept: PlaceVm ends in a small m, while
// PowerOnVM_Task has a capital one. C++ names and XML element names are both case-sensitive, so an
// evened-out spelling would name another record or another element.
#define PELDOR_DAL25_METHODS_WRAPPER_8(X)                       \
  X(MoveVirtualDisk_Task, "MoveVirtualDisk_Task")               \
  X(PlaceVm, "PlaceVm")                                         \
  X(PowerOffVApp_Task, "PowerOffVApp_Task")                     \
  X(PowerOffVM_Task, "PowerOffVM_Task")                         \
  X(PowerOnMultiVM_Task, "PowerOnMultiVM_Task")                 \
  X(PowerOnVApp_Task, "PowerOnVApp_Task")                       \
  X(PowerOnVM_Task, "PowerOnVM_Task")                           \
  X(PutUsbScanCodes, "PutUsbScanCodes")                         \
  X(QueryAvailableDisksForKelfs, "QueryAvailableDisksForKelfs") \
  X(QueryChangedDiskAreas, "QueryChangedDiskAreas")

// QueryVirtualDiskUuid is a method for CallValue, which takes its result type from the member
// Returnval of the response record. A method whose response record lacks that member does not
// compile with CallValue and has to go through CallNone or CallResponse.
#define PELDOR_DAL25_METHODS_WRAPPER_9(X)                                 \
  X(QueryConfigTarget, "QueryConfigTarget")                               \
  X(QueryDateTime, "QueryDateTime")                                       \
  X(QueryDurvObjectUuidsByFilter, "QueryDurvObjectUuidsByFilter")         \
  X(QueryKelfsDatastoreCreateOptions, "QueryKelfsDatastoreCreateOptions") \
  X(QueryNetworkHint, "QueryNetworkHint")                                 \
  X(QueryUnresolvedKelfsVolume, "QueryUnresolvedKelfsVolume")             \
  X(QueryVirtualDiskUuid, "QueryVirtualDiskUuid")                         \
  X(RebootGuest, "RebootGuest")                                           \
  X(ReconfigureComputeResource_Task, "ReconfigureComputeResource_Task")   \
  X(ReconfigureDVPort_Task, "ReconfigureDVPort_Task")

// Refresh would stand between ReconnectHost_Task and RefreshFirewall, but it is left out because a
// row would also define a stub. Its body record is in refresh_body.h and its Method row is written
// by hand in Rows_WRAPPER_16; adding it here would define the body record twice.
#define PELDOR_DAL25_METHODS_WRAPPER_10(X)                      \
  X(ReconfigureDVPortgroup_Task, "ReconfigureDVPortgroup_Task") \
  X(ReconfigureDvs_Task, "ReconfigureDvs_Task")                 \
  X(ReconfigVM_Task, "ReconfigVM_Task")                         \
  X(ReconnectHost_Task, "ReconnectHost_Task")                   \
  X(RefreshFirewall, "RefreshFirewall")                         \
  X(RefreshNetworkSystem, "RefreshNetworkSystem")               \
  X(RefreshStorageInfo, "RefreshStorageInfo")                   \
  X(RefreshStorageSystem, "RefreshStorageSystem")               \
  X(RegisterVM_Task, "RegisterVM_Task")                         \
  X(RelocateVM_Task, "RelocateVM_Task")

// Several rows undo one of another list, such as RemovePortGroup for AddPortGroup in WRAPPER_1 or
// RemoveUser for CreateUser in WRAPPER_3. The table does not link such pairs, so a change to one
// row leaves its partner as it was.
#define PELDOR_DAL25_METHODS_WRAPPER_11(X)                            \
  X(RemoveAllSnapshots_Task, "RemoveAllSnapshots_Task")               \
  X(RemoveDatastore, "RemoveDatastore")                               \
  X(RemovePortGroup, "RemovePortGroup")                               \
  X(RemoveServiceConsoleVirtualNic, "RemoveServiceConsoleVirtualNic") \
  X(RemoveSnapshot_Task, "RemoveSnapshot_Task")                       \
  X(RemoveUser, "RemoveUser")                                         \
  X(RemoveVirtualNic, "RemoveVirtualNic")                             \
  X(RemoveVirtualSwitch, "RemoveVirtualSwitch")                       \
  X(Rename_Task, "Rename_Task")                                       \
  X(ReplaceCACertificatesAndCRLs, "ReplaceCACertificatesAndCRLs")

// The collector methods are divided by who calls them: CreateCollectorForEvents and
// DestroyCollector are in the core lists, ResetCollector is here, and RewindCollector and
// SetCollectorPageSize follow in WRAPPER_13. A change to how collectors are used may touch four
// lists.
#define PELDOR_DAL25_METHODS_WRAPPER_12(X)                                          \
  X(RescanAllHba, "RescanAllHba")                                                   \
  X(RescanKelfs, "RescanKelfs")                                                     \
  X(ResetCollector, "ResetCollector")                                               \
  X(ResetVM_Task, "ResetVM_Task")                                                   \
  X(ResignatureUnresolvedKelfsVolume_Task, "ResignatureUnresolvedKelfsVolume_Task") \
  X(RestartService, "RestartService")                                               \
  X(RestartServiceConsoleVirtualNic, "RestartServiceConsoleVirtualNic")             \
  X(RetrieveDiskPartitionInfo, "RetrieveDiskPartitionInfo")                         \
  X(RevertToCurrentSnapshot_Task, "RevertToCurrentSnapshot_Task")                   \
  X(RevertToSnapshot_Task, "RevertToSnapshot_Task")

// SetCustomValue is why the element is a column of its own: its element begins with a small s, so
// the request goes out as setCustomValue and the response is setCustomValueResponse, while the C++
// names keep the capital. Deriving the element from the method's name would produce the wrong one
// here.
#define PELDOR_DAL25_METHODS_WRAPPER_13(X)                            \
  X(RewindCollector, "RewindCollector")                               \
  X(SearchDatastore_Task, "SearchDatastore_Task")                     \
  X(SearchDatastoreSubFolders_Task, "SearchDatastoreSubFolders_Task") \
  X(SelectVnicForNicType, "SelectVnicForNicType")                     \
  X(SetCollectorPageSize, "SetCollectorPageSize")                     \
  X(SetCustomValue, "setCustomValue")                                 \
  X(SetTaskDescription, "SetTaskDescription")                         \
  X(SetTaskState, "SetTaskState")                                     \
  X(SetVirtualDiskUuid, "SetVirtualDiskUuid")                         \
  X(ShrinkVirtualDisk_Task, "ShrinkVirtualDisk_Task")

// Changing the first column renames the stub and the records it refers to, so callers of, say,
// methods::UnregisterVM and the record definitions have to change with it. The second column alone
// sets the element on the wire, and a mistake in it compiles without complaint.
#define PELDOR_DAL25_METHODS_WRAPPER_14(X)          \
  X(ShutdownGuest, "ShutdownGuest")                 \
  X(StartService, "StartService")                   \
  X(StopService, "StopService")                     \
  X(SuspendVApp_Task, "SuspendVApp_Task")           \
  X(SuspendVM_Task, "SuspendVM_Task")               \
  X(UnmountKelfsVolume, "UnmountKelfsVolume")       \
  X(UnmountToolsInstaller, "UnmountToolsInstaller") \
  X(UnregisterVM, "UnregisterVM")                   \
  X(UpdateConfig, "UpdateConfig")                   \
  X(UpdateConsoleIpRouteConfig, "UpdateConsoleIpRouteConfig")

// The Update methods start in WRAPPER_14 and end in WRAPPER_16. A new one goes where the alphabet
// puts it, not at the end: a method UpdateFlags, for example, would stand between UpdateDurv_Task
// and UpdateIpRouteConfig.
#define PELDOR_DAL25_METHODS_WRAPPER_15(X)                \
  X(UpdateDateTime, "UpdateDateTime")                     \
  X(UpdateDateTimeConfig, "UpdateDateTimeConfig")         \
  X(UpdateDiskPartitions, "UpdateDiskPartitions")         \
  X(UpdateDnsConfig, "UpdateDnsConfig")                   \
  X(UpdateDurv_Task, "UpdateDurv_Task")                   \
  X(UpdateIpRouteConfig, "UpdateIpRouteConfig")           \
  X(UpdateIpRouteTableConfig, "UpdateIpRouteTableConfig") \
  X(UpdateNetworkConfig, "UpdateNetworkConfig")           \
  X(UpdateOptions, "UpdateOptions")                       \
  X(UpdatePhysicalNicLinkSpeed, "UpdatePhysicalNicLinkSpeed")

// The last list. A further one, WRAPPER_17, would have to be added to both macros below: the first
// gives it to users of the whole table, the second makes rows.h declare Rows_WRAPPER_17, which a
// new source file then has to define along with the stubs.
#define PELDOR_DAL25_METHODS_WRAPPER_16(X)                            \
  X(UpdatePortGroup, "UpdatePortGroup")                               \
  X(UpdateProgress, "UpdateProgress")                                 \
  X(UpdateServiceConsoleVirtualNic, "UpdateServiceConsoleVirtualNic") \
  X(UpdateServicePolicy, "UpdateServicePolicy")                       \
  X(UpdateUser, "UpdateUser")                                         \
  X(UpdateVAppConfig, "UpdateVAppConfig")                             \
  X(UpdateVirtualNic, "UpdateVirtualNic")                             \
  X(UpdateVirtualSwitch, "UpdateVirtualSwitch")                       \
  X(UpgradeTools_Task, "UpgradeTools_Task")                           \
  X(UpgradeVM_Task, "UpgradeVM_Task")

// Every list, in order.
#define PELDOR_DAL25_METHODS(X)      \
  PELDOR_DAL25_METHODS_CORE_1(X)     \
  PELDOR_DAL25_METHODS_CORE_2(X)     \
  PELDOR_DAL25_METHODS_CORE_3(X)     \
  PELDOR_DAL25_METHODS_WRAPPER_1(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_2(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_3(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_4(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_5(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_6(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_7(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_8(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_9(X)  \
  PELDOR_DAL25_METHODS_WRAPPER_10(X) \
  PELDOR_DAL25_METHODS_WRAPPER_11(X) \
  PELDOR_DAL25_METHODS_WRAPPER_12(X) \
  PELDOR_DAL25_METHODS_WRAPPER_13(X) \
  PELDOR_DAL25_METHODS_WRAPPER_14(X) \
  PELDOR_DAL25_METHODS_WRAPPER_15(X) \
  PELDOR_DAL25_METHODS_WRAPPER_16(X)

// Every list by its suffix, for the files that define the stubs.
#define PELDOR_DAL25_METHOD_LISTS(L) \
  L(CORE_1)                          \
  L(CORE_2)                          \
  L(CORE_3)                          \
  L(WRAPPER_1)                       \
  L(WRAPPER_2)                       \
  L(WRAPPER_3)                       \
  L(WRAPPER_4)                       \
  L(WRAPPER_5)                       \
  L(WRAPPER_6)                       \
  L(WRAPPER_7)                       \
  L(WRAPPER_8)                       \
  L(WRAPPER_9)                       \
  L(WRAPPER_10)                      \
  L(WRAPPER_11)                      \
  L(WRAPPER_12)                      \
  L(WRAPPER_13)                      \
  L(WRAPPER_14)                      \
  L(WRAPPER_15)                      \
  L(WRAPPER_16)
