// getThumbprint: GET /saltrim/certificate-thumbprint, the thumbprint of a server's certificate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/certificate_thumbprint.h"
#include "sltdiscoveryagent/models/error.h"

namespace peldor::sltdiscoveryagent::client::saltrim {

class GetThumbprintParams : public base::openapi::CallSettings<GetThumbprintParams> {
 public:
  PELDOR_OPENAPI_PARAM(GetThumbprintParams, std::string, HostnameOrIP)
  PELDOR_OPENAPI_PARAM(GetThumbprintParams, std::int32_t, Port)

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct GetThumbprintOp {
  static constexpr base::openapi::OperationInfo kInfo{.id = "getThumbprint",
                                                      .method = "GET",
                                                      .path = "/saltrim/certificate-thumbprint",
                                                      .bad_request = true,
                                                      .unauthorized = true};
  using Params = GetThumbprintParams;
  using Payload = models::CertificateThumbprint;
  using ErrorPayload = models::Error;
};

using GetThumbprintOK = base::openapi::Success<GetThumbprintOp>;
using GetThumbprintBadRequest = base::openapi::BadRequest<GetThumbprintOp>;
using GetThumbprintUnauthorized = base::openapi::Unauthorized<GetThumbprintOp>;
using GetThumbprintReader = base::openapi::Reader<GetThumbprintOp>;

}  // namespace peldor::sltdiscoveryagent::client::saltrim
