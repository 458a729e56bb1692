// Host service tickets of the stand-in management server (mgmt_server.h):
// AcquireLifecycleDwixTicket on a "HostSystem" object of the inventory answers a ticket whose
// "sessionId" is "lifecycle-ticket-" followed by the host's identifier; any other object gets the
// fault ManagedObjectNotFound.
#pragma once

#include <optional>

#include "testing/mgmt_inventory.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// The answer to AcquireLifecycleDwixTicket; none for another method.
std::optional<SoapReply> MgmtHostTicket(const SoapRequest& req, const MgmtInventory& inventory);

}  // namespace peldor::testing
