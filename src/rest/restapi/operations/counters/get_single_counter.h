// The operation "getSingleCounter" (GET /counters/{cid}, any of Basic, SAMLToken, SessionID): reads
// a counter. It has no responders: its default handler answers 501, after authentication and
// binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::counters {

namespace server = base::openapi::server;

struct GetSingleCounterParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string Cid;

  static auto Descriptors() {
    return std::tuple{
        server::PathParam<GetSingleCounterParams>{"cid", &GetSingleCounterParams::Cid}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using GetSingleCounterHandler = std::function<server::Responder(
    const GetSingleCounterParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetSingleCounter(GetSingleCounterHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::counters
