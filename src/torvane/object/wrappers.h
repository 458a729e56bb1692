// The kinds of managed-object wrapper, and NewReference, which makes the wrapper of the kind a
// reference names as a Reference (reference.h).
//
// Every kind builds on Common (common.h) and has a constructor New<Kind>(client, reference)
// giving a wrapper with an empty inventory path. Every kind has its record here, also before its
// own operations are written, so an operation returning or taking a wrapper of any kind needs
// only these headers:
//
//   Task                                          task.h
//   Datastore (DatacenterPath), HostDatastoreBrowser   datastore.h
//   FileManager                                   file_manager.h
//   VirtualMachine                                virtual_machine.h
//   Folder, StoragePod (a Folder)                 folder.h
//   Datacenter                                    datacenter.h
//   ResourcePool, VirtualApp (a ResourcePool)     resource_pool.h
//   VirtualDiskManager                            virtual_disk_manager.h
//   ComputeResource, ClusterComputeResource (a ComputeResource)   compute_resource.h
//   HostSystem                                    host_system.h
//   HostConfigManager                             host_config_manager.h
//   HostNetworkSystem, HostFirewallSystem, HostServiceSystem, HostDateTimeSystem,
//   HostAccountManager, HostVirtualNicManager (Host)              host_network_managers.h
//   HostStorageSystem, HostDatastoreSystem, HostDurvSystem, HostDurvInternalSystem
//                                                 host_storage_managers.h
//   Network, OpaqueNetwork, DistributedVirtualPortgroup, DistributedVirtualSwitch,
//   TuvoraDistributedVirtualSwitch (a DistributedVirtualSwitch)   network.h
//   OptionManager                                 option_manager.h
//   HistoryCollector                              history_collector.h
//   HostCertificateManager (Host)                 host_certificate_manager.h
//
// The package's fixed values are in errors.h (ErrNotSupported, ErrKeyNameNotFound) and
// device_tables.h (bootableDevices, deviceNameRegexp); the pattern of plain operations in
// plain.h.
#pragma once

#include "torvane/object/common.h"
#include "torvane/object/compute_resource.h"
#include "torvane/object/datacenter.h"
#include "torvane/object/datastore.h"
#include "torvane/object/folder.h"
#include "torvane/object/host_system.h"
#include "torvane/object/network.h"
#include "torvane/object/reference.h"
#include "torvane/object/resource_pool.h"
#include "torvane/object/virtual_machine.h"

namespace peldor::torvane::object {

// The reference of the wrapper held.
types::ManagedObjectReference ReferenceOf(const Reference& ref);

// The wrapper of the reference's kind on `c`, with an empty inventory path; any other kind
// fails with "Unknown managed entity: <kind>".
base::Result<Reference> NewReference(std::shared_ptr<dal25::Client> c,
                                     types::ManagedObjectReference e);

}  // namespace peldor::torvane::object
