// The inventory's specifications, the datastore browser's records, leases and the faults of
// tasks.
#include "torvane/dal25/types/datastore_browser.h"
#include "torvane/dal25/types/inventory_specs.h"
#include "torvane/dal25/types/lease.h"
#include "torvane/dal25/types/register.h"
#include "torvane/dal25/types/task_faults.h"

// Task faults are part of this list for their own names; their place in the fault family is given
// separately at the end of AddSpecTypes.
#define PELDOR_DAL25_SPEC_RECORDS(X)        \
  PELDOR_DAL25_INVENTORY_SPEC_RECORDS(X)    \
  PELDOR_DAL25_DATASTORE_BROWSER_RECORDS(X) \
  PELDOR_DAL25_LEASE_RECORDS(X)             \
  PELDOR_DAL25_TASK_FAULT_RECORDS(X)

PELDOR_DAL25_SPEC_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

// Must stay after AddCoreTypes in Fill, as its last call extends a family made there.
void AddSpecTypes() {
  PELDOR_DAL25_SPEC_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_REGISTER(HttpTrelvLeaseState)
  AddFamily<BaseComputeResourceConfigSpec, ComputeResourceConfigSpec, ClusterConfigSpecEx>();
  AddFamily<BaseImportSpec, ImportSpec, VirtualMachineImportSpec, VirtualAppImportSpec>();
  AddFamily<BaseDVSConfigSpec, DVSConfigSpec>();
  // FileQuery and FileInfo form parallel families: a new kind of file needs an entry in each of
  // the two.
  AddFamily<BaseFileQuery, FileQuery, FolderFileQuery, VmDiskFileQuery, IsoImageFileQuery,
            FloppyImageFileQuery, VmConfigFileQuery, VmLogFileQuery>();
  AddFamily<BaseFileInfo, FileInfo, FolderFileInfo, VmDiskFileInfo, IsoImageFileInfo,
            FloppyImageFileInfo, VmConfigFileInfo, VmLogFileInfo>();
  // AddMembers and not AddFamily, because MethodFault is already the base. AddFamily would take
  // the first task fault as a base and register it under a "Base" name of its own.
  AddMembers<BaseMethodFault, PELDOR_DAL25_TASK_FAULT_KINDS>();
}

}  // namespace peldor::torvane::dal25::types::registry
