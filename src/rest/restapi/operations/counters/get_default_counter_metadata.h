// The operation "getDefaultCounterMetadata" (GET /counters/{cid}/default, any of Basic, SAMLToken,
// SessionID): reads the default edition of a counter. It has no responders: its default handler
// answers 501, after authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::counters {

namespace server = base::openapi::server;

struct GetDefaultCounterMetadataParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string Cid;

  static auto Descriptors() {
    return std::tuple{server::PathParam<GetDefaultCounterMetadataParams>{
        "cid", &GetDefaultCounterMetadataParams::Cid}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using GetDefaultCounterMetadataHandler =
    std::function<server::Responder(const GetDefaultCounterMetadataParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetDefaultCounterMetadata(
    GetDefaultCounterMetadataHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::counters
