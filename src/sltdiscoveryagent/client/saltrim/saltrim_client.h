// The saltrim operation group of the discovery agent's API. Safe from any number of threads.
#pragma once

#include <memory>
#include <optional>

#include "base/errors/error.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/client/saltrim/get_thumbprint.h"
#include "sltdiscoveryagent/client/saltrim/precheck.h"

namespace peldor::sltdiscoveryagent::client::saltrim {

class ClientService {
 public:
  virtual ~ClientService() = default;
  virtual base::Result<GetThumbprintOK> GetThumbprint(
      std::optional<GetThumbprintParams> params, const base::openapi::AuthInfoWriter& authInfo) = 0;
  virtual base::Result<PrecheckOK> Precheck(std::optional<PrecheckParams> params,
                                            const base::openapi::AuthInfoWriter& authInfo) = 0;
  // Replaces the group's runtime.
  virtual void SetTransport(std::shared_ptr<base::openapi::Runtime> transport) = 0;
};

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport);

}  // namespace peldor::sltdiscoveryagent::client::saltrim
