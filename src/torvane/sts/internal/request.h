// The two requests of the token service, Issue and Renew: their SOAP body records and the
// operations that send them through a round-tripper (the SOAP client, which signs the envelope
// when its header carries a signer, and turns a SOAP fault into an error).
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/sts/internal/wstrust.h"

namespace peldor::torvane::sts::internal {

// The body of Issue. A request sets Req; the answer gets Res or Fault_.
struct RequestSecurityTokenBody : dal25::soap::BodyRecord<RequestSecurityTokenBody> {
  std::shared_ptr<internal::RequestSecurityToken> Req;
  std::shared_ptr<RequestSecurityTokenResponseCollection> Res;
  std::shared_ptr<dal25::soap::Fault> Fault_;

  // The request inside the body (null when none).
  internal::RequestSecurityToken* RequestSecurityToken() const { return Req.get(); }
};
PELDOR_RECORD(
    RequestSecurityTokenBody, "internal",
    PELDOR_FIELD(
        Req,
        R"(xml:"http://docs.oasis-open.org/ws-sx/ws-trust/200512 RequestSecurityToken,omitempty")"),
    PELDOR_FIELD(
        Res,
        R"(xml:"http://docs.oasis-open.org/ws-sx/ws-trust/200512 RequestSecurityTokenResponseCollection,omitempty")"),
    PELDOR_FIELD(Fault_, dal25::soap::kFaultTag))

// The body of Renew: as Issue's, answered by a single response.
struct RenewSecurityTokenBody : dal25::soap::BodyRecord<RenewSecurityTokenBody> {
  std::shared_ptr<internal::RequestSecurityToken> Req;
  std::shared_ptr<RequestSecurityTokenResponse> Res;
  std::shared_ptr<dal25::soap::Fault> Fault_;

  internal::RequestSecurityToken* RequestSecurityToken() const { return Req.get(); }
};
PELDOR_RECORD(
    RenewSecurityTokenBody, "internal",
    PELDOR_FIELD(
        Req,
        R"(xml:"http://docs.oasis-open.org/ws-sx/ws-trust/200512 RequestSecurityToken,omitempty")"),
    PELDOR_FIELD(
        Res,
        R"(xml:"http://docs.oasis-open.org/ws-sx/ws-trust/200512 RequestSecurityTokenResponse,omitempty")"),
    PELDOR_FIELD(Fault_, dal25::soap::kFaultTag))

// Sends `req` as Issue on `rt` and returns the token response of the answer's collection;
// null when the answer held none. Round-trip errors and faults come back unchanged.
base::Result<std::shared_ptr<RequestSecurityTokenResponse>> Issue(const base::Context& ctx,
                                                                  dal25::soap::RoundTripper& rt,
                                                                  RequestSecurityToken req);
// As Issue, for Renew.
base::Result<std::shared_ptr<RequestSecurityTokenResponse>> Renew(const base::Context& ctx,
                                                                  dal25::soap::RoundTripper& rt,
                                                                  RequestSecurityToken req);

}  // namespace peldor::torvane::sts::internal
