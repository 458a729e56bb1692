// The operation "deleteAcqSpec" (DELETE /acq-specs/{id}, any of Basic, SAMLToken, SessionID):
// deletes an acquisition spec. It has no responders: its default handler answers 501, after
// authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::acq_specs {

namespace server = base::openapi::server;

struct DeleteAcqSpecParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string ID;

  static auto Descriptors() {
    return std::tuple{server::PathParam<DeleteAcqSpecParams>{"id", &DeleteAcqSpecParams::ID}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using DeleteAcqSpecHandler = std::function<server::Responder(
    const DeleteAcqSpecParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewDeleteAcqSpec(DeleteAcqSpecHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::acq_specs
