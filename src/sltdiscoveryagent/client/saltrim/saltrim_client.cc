#include "sltdiscoveryagent/client/saltrim/saltrim_client.h"

#include <utility>

#include "base/openapi/client_group.h"

namespace peldor::sltdiscoveryagent::client::saltrim {
namespace {

class Client final : public base::openapi::ClientGroup<ClientService> {
 public:
  using ClientGroup::ClientGroup;

  base::Result<GetThumbprintOK> GetThumbprint(
      std::optional<GetThumbprintParams> params,
      const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<GetThumbprintOp>(std::move(params), authInfo);
  }
  base::Result<PrecheckOK> Precheck(std::optional<PrecheckParams> params,
                                    const base::openapi::AuthInfoWriter& authInfo) override {
    return Call<PrecheckOp>(std::move(params), authInfo);
  }
};

}  // namespace

std::shared_ptr<ClientService> New(std::shared_ptr<base::openapi::Runtime> transport) {
  return std::make_shared<Client>(std::move(transport));
}

}  // namespace peldor::sltdiscoveryagent::client::saltrim
