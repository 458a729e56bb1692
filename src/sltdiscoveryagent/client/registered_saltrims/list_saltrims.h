// listSaltrims: GET /registered-saltrims, every registered management server.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/saltrim.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

class ListSaltrimsParams : public base::openapi::CallSettings<ListSaltrimsParams> {
 public:
  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct ListSaltrimsOp {
  static constexpr base::openapi::OperationInfo kInfo{
      .id = "listSaltrims", .method = "GET", .path = "/registered-saltrims", .unauthorized = true};
  using Params = ListSaltrimsParams;
  using Payload = models::Saltrims;
};

using ListSaltrimsOK = base::openapi::Success<ListSaltrimsOp>;
using ListSaltrimsUnauthorized = base::openapi::Unauthorized<ListSaltrimsOp>;
using ListSaltrimsReader = base::openapi::Reader<ListSaltrimsOp>;

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
