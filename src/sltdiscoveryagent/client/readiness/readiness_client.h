// The readiness operation group of the discovery agent's API. Safe from any number of threads.
#pragma once

#include <memory>
#include <optional>

#include "base/errors/error.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/client/readiness/get_readiness.h"

namespace peldor::sltdiscoveryagent::client::readiness {

class ClientService {
 public:
  virtual ~ClientService() = default;
  virtual base::Result<GetReadinessOK> GetReadiness(
      std::optional<GetReadinessParams> params, const base::openapi::AuthInfoWriter& authInfo) = 0;
  // Replaces the group's runtime.
  virtual void SetTransport(std::shared_ptr<base::openapi::Runtime> transport) = 0;
};

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport);

}  // namespace peldor::sltdiscoveryagent::client::readiness
