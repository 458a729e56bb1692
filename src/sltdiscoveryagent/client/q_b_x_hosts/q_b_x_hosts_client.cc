/*
 * Implements the host operations by handing each one to the shared Call template, where the
 * operation struct selects the route and types. Callers reach the class only through New, as a
 * ClientService.
 */
#include "sltdiscoveryagent/client/q_b_x_hosts/q_b_x_hosts_client.h"

#include <utility>

#include "base/openapi/client_group.h"

namespace peldor::sltdiscoveryagent::client::q_b_x_hosts {
namespace {

class Client final : public base::openapi::ClientGroup<ClientService> {
 public:
  using ClientGroup::ClientGroup;

  base::Result<AcquireHostTokenOK> AcquireHostToken(
      std::optional<AcquireHostTokenParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    // The parameters are moved on as they came, so an empty optional reaches Call still empty.
    return Call<AcquireHostTokenOp>(std::move(params), authInfo);
  }
  base::Result<GetHostsOK> GetHosts(std::optional<GetHostsParams> params,
                                    const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<GetHostsOp>(std::move(params), authInfo);
  }
};

}  // namespace

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport) {
  // Works through the inherited ClientGroup constructors.
  return std::make_shared<Client>(std::move(transport));
}

}  // namespace peldor::sltdiscoveryagent::client::q_b_x_hosts
