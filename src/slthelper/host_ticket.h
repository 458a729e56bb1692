// Credentials of hypervisor hosts for the stats-provider clients: outside the agent platform a
// host service ticket the management server issues through the dal25 method
// AcquireLifecycleDwixTicket, in the agent platform a host token (JWT) of the discovery agent.
// Which source serves is fixed when the function is made.
//
// Threads: no state; the functions may run from any number of tasks at once. Tickets and tokens
// are secrets: never logged, never in an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "slthelper/config.h"
#include "slthelper/dal_client.h"
#include "slthelper/inventory_telemetry.h"
#include "slthelper/sltda_client.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::slthelper {

struct acquireLifecycleDwixTicketRequest {
  // {"HostSystem", the host's identifier}.
  torvane::dal25::types::ManagedObjectReference This;
};
PELDOR_RECORD(acquireLifecycleDwixTicketRequest, "slthelper", PELDOR_FIELD(This, R"(xml:"_this")"))

struct HostServiceTicket {
  std::string Host;
  std::int32_t Port = 0;
  std::string SslThumbprint;
  std::string Service;
  std::string ServiceVersion;
  // The credential itself.
  std::string SessionId;
};
PELDOR_RECORD(HostServiceTicket, "slthelper", PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(Port, R"(xml:"port,omitempty")"),
              PELDOR_FIELD(SslThumbprint, R"(xml:"sslThumbprint,omitempty")"),
              PELDOR_FIELD(Service, R"(xml:"service")"),
              PELDOR_FIELD(ServiceVersion, R"(xml:"serviceVersion")"),
              PELDOR_FIELD(SessionId, R"(xml:"sessionId")"))

struct acquireLifecycleDwixTicketResponse {
  // Absent when the reply carried no ticket.
  std::shared_ptr<HostServiceTicket> Returnval;
};
PELDOR_RECORD(acquireLifecycleDwixTicketResponse, "slthelper",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

// The SOAP body of the method. Its fault member is SoapFault, not the Fault_ of the method
// bodies, so a re-login does not repeat a ticket request (relogin.h).
struct acquireLifecycleDwixTicketBody final : torvane::dal25::soap::HasFault {
  std::shared_ptr<acquireLifecycleDwixTicketRequest> Req;
  std::shared_ptr<acquireLifecycleDwixTicketResponse> Res;
  std::shared_ptr<torvane::dal25::soap::Fault> SoapFault;

  const torvane::dal25::soap::Fault* Fault() const override { return SoapFault.get(); }
  base::reflect::Value Record() override;
};
PELDOR_RECORD(acquireLifecycleDwixTicketBody, "slthelper",
              PELDOR_FIELD(Req, R"(xml:"urn:dal25 AcquireLifecycleDwixTicket,omitempty")"),
              PELDOR_FIELD(Res, R"(xml:"AcquireLifecycleDwixTicketResponse,omitempty")"),
              PELDOR_FIELD(SoapFault, torvane::dal25::soap::kFaultTag))

// One exchange of `req` on `rt`: the answer's response (absent when it held none), or the
// round-tripper's error (a server fault as the SOAP fault error).
base::Result<std::shared_ptr<acquireLifecycleDwixTicketResponse>> acquireLifecycleDwixTicket(
    const base::Context& ctx, torvane::dal25::soap::RoundTripper& rt,
    const acquireLifecycleDwixTicketRequest& req);

// The "sessionId" of a ticket for the host {"HostSystem", hostId}, asked through the
// connection's chain. A failure, or a reply without a ticket, is counted, logged and returned.
base::Result<std::string> fetchLifeCycleTicket(const base::Context& ctx, std::string_view hostId,
                                               std::string_view hostName, dalClient& c,
                                               inventoryTelemetry& tele);

// Given the host's identifier, its name and a role name ("" for none): the host's credential.
using hostAuthInfoFunc =
    std::function<base::Result<std::string>(const base::Context& ctx, std::string_view hostId,
                                            std::string_view hostName, std::string_view roleName)>;

// In the agent platform the agent's JWT for the host name and role (failures counted as
// hostAuthTokenErrorCount; `sltda` must be present); otherwise fetchLifeCycleTicket on `c`
// (which must be present).
hostAuthInfoFunc fetchHostAuthInfo(const Config& config, std::shared_ptr<dalClient> c,
                                   std::shared_ptr<sltdaClient> sltda);

}  // namespace peldor::slthelper
