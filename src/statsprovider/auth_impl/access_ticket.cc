/*
 * Wraps the host inventory as a source of security contexts. The factory checks the inventory,
 * obtains the failure counter by name and hands both to one provider, whose calls go straight
 * through to the inventory. Providers built this way add to the same counter, and hold nothing
 * else that changes between calls.
 */
#include <memory>
#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "introspect/telemetry.h"
#include "statsprovider/auth_impl/spauth.h"
#include "util/nil_value.h"
#include "util/recoverable/recoverable.h"

namespace peldor::statsprovider::spauth {
namespace {

struct accessTicketTelemetry {
  std::shared_ptr<introspect::Counter> getHostAuthInfoErrorCount;
};

class accessTicketContextProvider final : public SecurityCtxProvider {
 public:
  accessTicketContextProvider(std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
                              accessTicketTelemetry tele)
      : inventory_(std::move(inventory)), tele_(std::move(tele)) {}

  base::Result<DwixSecurityContext> GetSecurityContext(const base::Context& ctx,
                                                       std::string_view hostId,
                                                       std::string_view hostName,
                                                       std::string_view roleName) override {
    auto [token, err] = inventory_->GetHostAuthInfo(ctx, hostId, hostName, roleName);
    if (err) {
      // Raised once per failed fetch, before the early return; the caller still gets the
      // inventory's own error, beside an empty context.
      tele_.getHostAuthInfoErrorCount->Inc(1);
      return {{}, err};
    }
    return {{std::string(kOauthScheme), std::move(token)}, {}};
  }

 private:
  const std::shared_ptr<slthelper::SLTInventoryHelper> inventory_;
  const accessTicketTelemetry tele_;
};

}  // namespace

std::shared_ptr<SecurityCtxProvider> NewSecurityCtxProvider(
    std::shared_ptr<slthelper::SLTInventoryHelper> inventory) {
  // Checked here because GetSecurityContext dereferences the pointer without a test, and before
  // the std::move below empties it.
  if (util::IsNilValue(inventory)) throw base::Panic(util::recoverable::NilArgumentsError());
  accessTicketTelemetry tele{introspect::GetOrCreateTelemetryCounter(
      "statsprovider.securitycontext.get-host-auth-info-error-count")};
  return std::make_shared<accessTicketContextProvider>(std::move(inventory), std::move(tele));
}

}  // namespace peldor::statsprovider::spauth
