/*
 * Implements the readiness group on top of ClientGroup, with New as the only way to obtain the
 * hidden class.
 */
#include "sltdiscoveryagent/client/readiness/readiness_client.h"

#include <utility>

#include "base/openapi/client_group.h"

namespace peldor::sltdiscoveryagent::client::readiness {
namespace {

class Client final : public base::openapi::ClientGroup<ClientService> {
 public:
  using ClientGroup::ClientGroup;

  base::Result<GetReadinessOK> GetReadiness(
      std::optional<GetReadinessParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    // GetReadinessOp cannot be deduced from the arguments, so it is named here to fix the route
    // and result type.
    return Call<GetReadinessOp>(std::move(params), authInfo);
  }
};

}  // namespace

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport) {
  return std::make_shared<Client>(std::move(transport));
}

}  // namespace peldor::sltdiscoveryagent::client::readiness
