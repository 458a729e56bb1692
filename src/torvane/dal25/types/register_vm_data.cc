// The data records of virtual machines, networks and switches.
#include "torvane/dal25/types/network_data.h"
#include "torvane/dal25/types/register.h"
#include "torvane/dal25/types/vm_data.h"

// The virtual machine and network lists stay separate, so each is expanded twice in this file:
// once to build, once to register.
PELDOR_DAL25_VM_DATA_RECORDS(PELDOR_DAL25_INSTANTIATE)
PELDOR_DAL25_NETWORK_DATA_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

// Registers records and the two state enumerations first, then the families for network summaries
// and switch configurations.
void AddVmAndNetworkTypes() {
  PELDOR_DAL25_VM_DATA_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_NETWORK_DATA_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_REGISTER(VirtualMachinePowerState)
  PELDOR_DAL25_REGISTER(VirtualMachineConnectionState)
  AddFamily<BaseNetworkSummary, NetworkSummary, OpaqueNetworkSummary>();
  // The base is its only member at present; the call still makes the name "BaseDVSConfigInfo"
  // resolve.
  AddFamily<BaseDVSConfigInfo, DVSConfigInfo>();
}

}  // namespace peldor::torvane::dal25::types::registry
