// The q_b_x_hosts operation group of the discovery agent's API. Safe from any number of threads.
#pragma once

#include <memory>
#include <optional>

#include "base/errors/error.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/client/q_b_x_hosts/acquire_host_token.h"
#include "sltdiscoveryagent/client/q_b_x_hosts/get_hosts.h"

namespace peldor::sltdiscoveryagent::client::q_b_x_hosts {

class ClientService {
 public:
  virtual ~ClientService() = default;
  virtual base::Result<AcquireHostTokenOK> AcquireHostToken(
      std::optional<AcquireHostTokenParams> params,
      const base::openapi::AuthInfoWriter& authInfo) = 0;
  virtual base::Result<GetHostsOK> GetHosts(std::optional<GetHostsParams> params,
                                            const base::openapi::AuthInfoWriter& authInfo) = 0;
  // Replaces the group's runtime.
  virtual void SetTransport(std::shared_ptr<base::openapi::Runtime> transport) = 0;
};

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport);

}  // namespace peldor::sltdiscoveryagent::client::q_b_x_hosts
