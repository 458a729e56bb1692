// The registered_saltrims operation group of the discovery agent's API. Safe from any number of
// threads.
#pragma once

#include <memory>
#include <optional>

#include "base/errors/error.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/client/registered_saltrims/acquire_security_token.h"
#include "sltdiscoveryagent/client/registered_saltrims/get_saltrim_by_id.h"
#include "sltdiscoveryagent/client/registered_saltrims/get_saltrim_trusted_roots.h"
#include "sltdiscoveryagent/client/registered_saltrims/list_saltrims.h"
#include "sltdiscoveryagent/client/registered_saltrims/register_new_saltrim.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

class ClientService {
 public:
  virtual ~ClientService() = default;
  virtual base::Result<AcquireSecurityTokenOK> AcquireSecurityToken(
      std::optional<AcquireSecurityTokenParams> params,
      const base::openapi::AuthInfoWriter& authInfo) = 0;
  virtual base::Result<GetSaltrimByIDOK> GetSaltrimByID(
      std::optional<GetSaltrimByIDParams> params,
      const base::openapi::AuthInfoWriter& authInfo) = 0;
  virtual base::Result<GetSaltrimTrustedRootsOK> GetSaltrimTrustedRoots(
      std::optional<GetSaltrimTrustedRootsParams> params,
      const base::openapi::AuthInfoWriter& authInfo) = 0;
  virtual base::Result<ListSaltrimsOK> ListSaltrims(
      std::optional<ListSaltrimsParams> params, const base::openapi::AuthInfoWriter& authInfo) = 0;
  virtual base::Result<RegisterNewSaltrimCreated> RegisterNewSaltrim(
      std::optional<RegisterNewSaltrimParams> params,
      const base::openapi::AuthInfoWriter& authInfo) = 0;
  // Replaces the group's runtime.
  virtual void SetTransport(std::shared_ptr<base::openapi::Runtime> transport) = 0;
};

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport);

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
