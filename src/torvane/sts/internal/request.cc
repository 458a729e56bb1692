/*
 * Sends a token request as a SOAP body and picks the token response out of the answer. Both
 * operations move the request into a shared record, let the round-tripper fill a second, empty
 * body, and return its error before looking at that body.
 */
#include "torvane/sts/internal/request.h"

#include <utility>

namespace peldor::torvane::sts::internal {

base::Result<std::shared_ptr<RequestSecurityTokenResponse>> Issue(const base::Context& ctx,
                                                                  dal25::soap::RoundTripper& rt,
                                                                  RequestSecurityToken req) {
  RequestSecurityTokenBody body;
  body.Req = std::make_shared<RequestSecurityToken>(std::move(req));
  RequestSecurityTokenBody answer;
  if (base::Error err = rt.RoundTrip(ctx, body, answer)) return {nullptr, err};
  // No collection gives a null response with an empty error, so callers must test the pointer as
  // well as the error.
  if (!answer.Res) return {nullptr, {}};
  // The response lives inside the collection; share the collection's ownership.
  return {std::shared_ptr<RequestSecurityTokenResponse>(answer.Res,
                                                        &answer.Res->RequestSecurityTokenResponse),
          {}};
}

base::Result<std::shared_ptr<RequestSecurityTokenResponse>> Renew(const base::Context& ctx,
                                                                  dal25::soap::RoundTripper& rt,
                                                                  RequestSecurityToken req) {
  RenewSecurityTokenBody body;
  body.Req = std::make_shared<RequestSecurityToken>(std::move(req));
  RenewSecurityTokenBody answer;
  if (base::Error err = rt.RoundTrip(ctx, body, answer)) return {nullptr, err};
  // The response is a member pointer of this body, so no ownership has to be shared as in Issue.
  return {answer.Res, {}};
}

}  // namespace peldor::torvane::sts::internal
