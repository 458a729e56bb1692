#include "sltdiscoveryagent/client/registered_saltrims/registered_saltrims_client.h"

#include <utility>

#include "base/openapi/client_group.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {
namespace {

class Client final : public base::openapi::ClientGroup<ClientService> {
 public:
  using ClientGroup::ClientGroup;

  base::Result<AcquireSecurityTokenOK> AcquireSecurityToken(
      std::optional<AcquireSecurityTokenParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<AcquireSecurityTokenOp>(std::move(params), authInfo);
  }
  base::Result<GetSaltrimByIDOK> GetSaltrimByID(
      std::optional<GetSaltrimByIDParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<GetSaltrimByIDOp>(std::move(params), authInfo);
  }
  base::Result<GetSaltrimTrustedRootsOK> GetSaltrimTrustedRoots(
      std::optional<GetSaltrimTrustedRootsParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<GetSaltrimTrustedRootsOp>(std::move(params), authInfo);
  }
  base::Result<ListSaltrimsOK> ListSaltrims(
      std::optional<ListSaltrimsParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<ListSaltrimsOp>(std::move(params), authInfo);
  }
  base::Result<RegisterNewSaltrimCreated> RegisterNewSaltrim(
      std::optional<RegisterNewSaltrimParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<RegisterNewSaltrimOp>(std::move(params), authInfo);
  }
};

}  // namespace

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport) {
  return std::make_shared<Client>(std::move(transport));
}

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
