/*
 * Copies a fleet into an inventory from the top down, since a cluster needs the datacenter's
 * folder, a host its cluster and a VM its host's reference. Ports are copied too, so serve the
 * fleet first; until then they are 0.
 */
#include "testing/qbx_estate_inventory.h"

namespace peldor::testing {

void AddQbxEstate(MgmtEstate& inventory, const QbxEstate& fleet) {
  auto [datacenter, host_folder] =
      inventory.AddDatacenter(inventory.Root(), "datacenter-1", "fleet-dc");
  MgmtRef cluster = inventory.AddCluster(host_folder, "domain-c1", "fleet-cluster");
  for (const QbxEstateHost& host : fleet.hosts()) {
    MgmtRef ref = inventory.AddHost(cluster, {.id = host.id,
                                              .name = host.address,
                                              .management = {{host.address}},
                                              .boot_time = "2024-05-01T08:00:00Z",
                                              .port = host.port});
    for (const QbxVm& vm : host.vms) inventory.AddVm(vm.id, ref, vm.instance_uuid);
  }
}

}  // namespace peldor::testing
