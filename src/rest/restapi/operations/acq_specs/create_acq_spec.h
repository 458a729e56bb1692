// The operation "createAcqSpec" (POST /acq-specs, any of Basic, SAMLToken, SessionID): creates an
// acquisition spec.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/acq_spec.h"
#include "rest/models/answers.h"
#include "rest/models/model.h"

namespace peldor::rest::restapi::operations::acq_specs {

namespace server = base::openapi::server;

struct CreateAcqSpecParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<models::AcqSpec> AcqSpec;

  static auto Descriptors() {
    return std::tuple{server::OptionalBody<CreateAcqSpecParams>(
        "acqSpec", &CreateAcqSpecParams::AcqSpec, &models::Validate<models::AcqSpec>)};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

// 201 with a NewID; the status alone when there is none.
using CreateAcqSpecCreated = server::PayloadResponder<201, std::optional<models::NewID>>;
// 409 with an Error; the status alone when there is none.
using CreateAcqSpecConflict = server::PayloadResponder<409, std::optional<models::Error>>;
// 500 with an Error; the status alone when there is none.
using CreateAcqSpecInternalServerError =
    server::PayloadResponder<500, std::optional<models::Error>>;

using CreateAcqSpecHandler = std::function<server::Responder(
    const CreateAcqSpecParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewCreateAcqSpec(CreateAcqSpecHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::acq_specs
