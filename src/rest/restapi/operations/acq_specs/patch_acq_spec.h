// The operation "patchAcqSpec" (PATCH /acq-specs/{id}, any of Basic, SAMLToken, SessionID): changes
// an acquisition spec. It has no responders: its default handler answers 501, after authentication
// and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/acq_spec.h"
#include "rest/models/model.h"

namespace peldor::rest::restapi::operations::acq_specs {

namespace server = base::openapi::server;

struct PatchAcqSpecParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<models::AcqSpec> AcqSpec;
  std::string ID;

  static auto Descriptors() {
    return std::tuple{
        server::OptionalBody<PatchAcqSpecParams>("acqSpec", &PatchAcqSpecParams::AcqSpec,
                                                 &models::Validate<models::AcqSpec>),
        server::PathParam<PatchAcqSpecParams>{"id", &PatchAcqSpecParams::ID}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using PatchAcqSpecHandler = std::function<server::Responder(
    const PatchAcqSpecParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewPatchAcqSpec(PatchAcqSpecHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::acq_specs
