// The operation "getCounterMetadatas" (GET /counters/{cid}/metadata, any of Basic, SAMLToken,
// SessionID): lists the editions of a counter. It has no responders: its default handler answers
// 501, after authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::counters {

namespace server = base::openapi::server;

struct GetCounterMetadatasParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string Cid;
  std::optional<std::string> Status;

  static auto Descriptors() {
    return std::tuple{
        server::PathParam<GetCounterMetadatasParams>{"cid", &GetCounterMetadatasParams::Cid},
        server::QueryParam<GetCounterMetadatasParams>{"status",
                                                      &GetCounterMetadatasParams::Status}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using GetCounterMetadatasHandler =
    std::function<server::Responder(const GetCounterMetadatasParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetCounterMetadatas(GetCounterMetadatasHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::counters
