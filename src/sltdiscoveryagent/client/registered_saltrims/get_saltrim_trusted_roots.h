// getSaltrimTrustedRoots: GET /registered-saltrims/{id}/trusted-roots, the trusted root
// certificates of a registered management server.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/error.h"
#include "sltdiscoveryagent/models/trusted_roots.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

class GetSaltrimTrustedRootsParams
    : public base::openapi::CallSettings<GetSaltrimTrustedRootsParams> {
 public:
  PELDOR_OPENAPI_PARAM(GetSaltrimTrustedRootsParams, std::string, ID)

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct GetSaltrimTrustedRootsOp {
  static constexpr base::openapi::OperationInfo kInfo{
      .id = "getSaltrimTrustedRoots",
      .method = "GET",
      .path = "/registered-saltrims/{id}/trusted-roots",
      .bad_request = true,
      .unauthorized = true};
  using Params = GetSaltrimTrustedRootsParams;
  using Payload = models::TrustedRoots;
  using ErrorPayload = models::Error;
};

using GetSaltrimTrustedRootsOK = base::openapi::Success<GetSaltrimTrustedRootsOp>;
using GetSaltrimTrustedRootsBadRequest = base::openapi::BadRequest<GetSaltrimTrustedRootsOp>;
using GetSaltrimTrustedRootsUnauthorized = base::openapi::Unauthorized<GetSaltrimTrustedRootsOp>;
using GetSaltrimTrustedRootsReader = base::openapi::Reader<GetSaltrimTrustedRootsOp>;

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
