// The liveness operation group of the discovery agent's API. Safe from any number of threads.
#pragma once

#include <memory>
#include <optional>

#include "base/errors/error.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/client/liveness/get_liveness.h"

namespace peldor::sltdiscoveryagent::client::liveness {

class ClientService {
 public:
  virtual ~ClientService() = default;
  virtual base::Result<GetLivenessOK> GetLiveness(
      std::optional<GetLivenessParams> params, const base::openapi::AuthInfoWriter& authInfo) = 0;
  // Replaces the group's runtime.
  virtual void SetTransport(std::shared_ptr<base::openapi::Runtime> transport) = 0;
};

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport);

}  // namespace peldor::sltdiscoveryagent::client::liveness
