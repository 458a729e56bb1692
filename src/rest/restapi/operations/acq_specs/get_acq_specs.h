// The operation "getAcqSpecs" (GET /acq-specs, any of Basic, SAMLToken, SessionID): lists the
// acquisition specs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/acq_spec.h"
#include "rest/models/answers.h"

namespace peldor::rest::restapi::operations::acq_specs {

namespace server = base::openapi::server;

struct GetAcqSpecsParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<std::string> Cid;
  std::optional<std::string> Metric;
  std::optional<std::string> TypeXYZ;
  std::optional<std::string> Types;

  static auto Descriptors() {
    return std::tuple{
        server::QueryParam<GetAcqSpecsParams>{"cid", &GetAcqSpecsParams::Cid},
        server::QueryParam<GetAcqSpecsParams>{"metric", &GetAcqSpecsParams::Metric},
        server::QueryParam<GetAcqSpecsParams>{"type.XYZ", &GetAcqSpecsParams::TypeXYZ},
        server::QueryParam<GetAcqSpecsParams>{"types", &GetAcqSpecsParams::Types}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

// 200 with a list of AcqSpec, [] when empty.
using GetAcqSpecsOK = server::PayloadResponder<200, std::vector<models::AcqSpec>>;
// 500 with an Error; the status alone when there is none.
using GetAcqSpecsInternalServerError = server::PayloadResponder<500, std::optional<models::Error>>;

using GetAcqSpecsHandler = std::function<server::Responder(
    const GetAcqSpecsParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetAcqSpecs(GetAcqSpecsHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::acq_specs
