#include "testing/mgmt_tickets.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

// The object the request's "_this" names.
std::optional<MgmtRef> Target(const std::string& envelope) {
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(envelope.data(), static_cast<int>(envelope.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) return std::nullopt;
  xmlNode* body = mgmt_xml::Child(xmlDocGetRootElement(doc.get()), "Body");
  if (body == nullptr) return std::nullopt;
  xmlNode* method = nullptr;
  for (xmlNode* op = body->children; op != nullptr; op = op->next) {
    if (op->type == XML_ELEMENT_NODE) {
      method = op;
      break;
    }
  }
  xmlNode* self = mgmt_xml::Child(method, "_this");
  if (self == nullptr) return std::nullopt;
  return MgmtRef{mgmt_xml::Attribute(self, "type"), mgmt_xml::Content(self)};
}

}  // namespace

std::optional<SoapReply> MgmtHostTicket(const SoapRequest& req, const MgmtInventory& inventory) {
  if (req.operation != "AcquireLifecycleDwixTicket") return std::nullopt;
  std::optional<MgmtRef> host = Target(req.body);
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
