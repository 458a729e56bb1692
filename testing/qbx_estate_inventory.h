// Lays out an estate of simulated QBX hosts (qbx_estate.h) in the management stand-in's inventory
// (mgmt_estate.h), so the service finds the fleet's hosts there: one datacenter "datacenter-1"
// ("fleet-dc") whose cluster "domain-c1" ("fleet-cluster") holds every host, connected and
// powered on, its inventory name (the DNS name the service reads) and management address being
// the host's loopback address and its port the host's port; and each host's VMs with their
// instance uuids.
//
// Not safe to use from several threads at once; the inventory it writes to is.
#pragma once

#include "testing/mgmt_estate.h"
#include "testing/qbx_estate.h"

namespace peldor::testing {

void AddQbxEstate(MgmtEstate& inventory, const QbxEstate& fleet);

}  // namespace peldor::testing
