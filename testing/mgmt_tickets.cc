/*
 * Answers a request for a host ticket with a fixed https service on port 443, after checking the
 * target against the inventory, which it only reads. It keeps no state, so the same host gets the
 * same ticket each time.
 */
#include "testing/mgmt_tickets.h"

#include "testing/mgmt_replies.h"

namespace peldor::testing {

std::optional<SoapReply> MgmtHostTicket(const SoapRequest& req, const MgmtInventory& inventory) {
  if (req.operation != "AcquireLifecycleDwixTicket") return std::nullopt;
  std::optional<MgmtRef> host = MgmtTarget(req.body);
  // The order matters: host may be dereferenced only once it is known to hold a reference.
  if (!host || host->kind != "HostSystem" || !inventory.Has(*host)) {
    return MgmtFault("The object has already been deleted or has not been completely created",
                     "ManagedObjectNotFound");
  }
  return MgmtOk(
      "<AcquireLifecycleDwixTicketResponse xmlns=\"urn:dal25\"><returnval><host>" + host->id +
      "</host><port>443</port><service>https</service><serviceVersion>1.0</serviceVersion>"
      "<sessionId>lifecycle-ticket-" +
      host->id + "</sessionId></returnval></AcquireLifecycleDwixTicketResponse>");
}

}  // namespace peldor::testing
