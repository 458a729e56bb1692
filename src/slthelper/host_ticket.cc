/*
 * Makes the function that answers a host's credential, choosing once, by RuntimeEnv, between the
 * agent's token and a ticket from the management server. On the ticket path a call runs from the
 * returned lambda through fetchLifeCycleTicket, which counts and logs failures, to
 * acquireLifecycleDwixTicket, which does the SOAP exchange. Each lambda shares ownership of its
 * client and of the telemetry, so it may outlive the caller's pointers.
 */
#include "slthelper/host_ticket.h"

#include "plogger/field.h"
#include "slthelper/logger.h"
#include "torvane/dal25/client.h"

namespace peldor::slthelper {

base::reflect::Value acquireLifecycleDwixTicketBody::Record() {
  return base::reflect::Value::Of(*this);
}

base::Result<std::shared_ptr<acquireLifecycleDwixTicketResponse>> acquireLifecycleDwixTicket(
    const base::Context& ctx, torvane::dal25::soap::RoundTripper& rt,
    const acquireLifecycleDwixTicketRequest& req) {
  acquireLifecycleDwixTicketBody request;
  // The body holds its request by shared pointer, so the caller's const request is copied.
  request.Req = std::make_shared<acquireLifecycleDwixTicketRequest>(req);
  acquireLifecycleDwixTicketBody reply;
  if (base::Error err = rt.RoundTrip(ctx, request, reply)) return {nullptr, err};
  return {std::move(reply.Res), {}};
}

base::Result<std::string> fetchLifeCycleTicket(const base::Context& ctx, std::string_view hostId,
                                               std::string_view, dalClient& c,
                                               inventoryTelemetry& tele) {
  acquireLifecycleDwixTicketRequest req{{"HostSystem", std::string(hostId)}};
  auto [res, err] = acquireLifecycleDwixTicket(ctx, *c.Client->Client_, req);
  // An exchange can succeed and still carry no response or no ticket. Both become an error here,
  // so they are counted and logged like a fault, and the last line can dereference both pointers.
  if (!err && (!res || !res->Returnval)) {
    err = base::Error::New("AcquireLifecycleDwixTicket answered without a ticket");
  }
  if (err) {
    tele.hostAuthTicketErrorCount->Inc(1);
    Loggers().Logger().Error("Failed to acquire LifecycleDwixTicket",
                             plogger::String("hostname", std::string(hostId)), plogger::Err(err));
    return {"", err};
  }
  return {std::move(res->Returnval->SessionId), {}};
}

hostAuthInfoFunc fetchHostAuthInfo(const Config& config, std::shared_ptr<dalClient> c,
                                   std::shared_ptr<sltdaClient> sltda) {
  // Both lambdas dereference the telemetry unchecked, so a config without one gets an instance
  // here.
  std::shared_ptr<inventoryTelemetry> tele =
      config.InventoryTelemetry ? config.InventoryTelemetry : newInventoryTelemetry();
  if (config.RuntimeEnv == "OrlakAgentPlatform") {
    return [sltda = std::move(sltda), tele = std::move(tele)](
               const base::Context& ctx, std::string_view, std::string_view hostName,
               std::string_view roleName) -> base::Result<std::string> {
      auto [token, err] = sltda->getQbxiJWTToken(ctx, hostName, roleName);
      if (err) {
        tele->hostAuthTokenErrorCount->Inc(1);
        return {"", err};
      }
      return {std::move(token), {}};
    };
  }
  return [c = std::move(c), tele = std::move(tele)](
             const base::Context& ctx, std::string_view hostId, std::string_view hostName,
             std::string_view) { return fetchLifeCycleTicket(ctx, hostId, hostName, *c, *tele); };
}

}  // namespace peldor::slthelper
