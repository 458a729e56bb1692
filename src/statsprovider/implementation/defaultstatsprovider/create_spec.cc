/*
 * Builds the spec on demand into one heap-allocated process state and hands out shared pointers to
 * it. The lock is held from the check to the store, the fetch included, so callers that arrive
 * during a fetch wait and then look at its outcome. A reset drops only the process's own
 * reference; callers that still hold the spec keep it.
 */
#include "statsprovider/implementation/defaultstatsprovider/create_spec.h"

#include <mutex>
#include <utility>

namespace peldor::statsprovider::implementation::defaultstatsprovider {
namespace {

constexpr const char* kPeldorGroup = "PeldorGroup";
constexpr const char* kEntitlementResource = "ENTITLEMENT";
constexpr const char* kObservability = "OBSERVABILITY";

// Both functions below touch the pointer only while they hold the mutex.
struct processState {
  std::mutex fetchIssuerAndDomainMutex;
  std::shared_ptr<const ClientProfileCreateSpec> clientProfileCreateSpec;
};

// Never destroyed: host providers may still set up profiles while the process exits.
processState& State() {
  static processState* const state = new processState();
  return *state;
}

}  // namespace

base::Result<std::shared_ptr<const ClientProfileCreateSpec>> getClientProfileCreateSpec(
    const base::Context& ctx, const FetchIssuerAliasAndDomainFunc& fetch) {
  processState& state = State();
  std::lock_guard lock(state.fetchIssuerAndDomainMutex);
  if (!state.clientProfileCreateSpec) {
    auto [fetched, err] = fetch(ctx, kPeldorAdminRole);
    if (err) return {nullptr, err};
    auto spec = std::make_shared<ClientProfileCreateSpec>();
    spec->ExternalGroupName = kPeldorGroup;
    spec->Grants.push_back({kEntitlementResource, kObservability});
    spec->Domain = std::move(fetched.domain);
    spec->IssuerAlias = std::move(fetched.issuerAlias);
    // Stored only once its fields are filled; from here on it is reachable as const.
    state.clientProfileCreateSpec = std::move(spec);
  }
  return {state.clientProfileCreateSpec, {}};
}

void ResetClientProfileCreateSpecForTest() {
  processState& state = State();
  std::lock_guard lock(state.fetchIssuerAndDomainMutex);
  state.clientProfileCreateSpec.reset();
}

}  // namespace peldor::statsprovider::implementation::defaultstatsprovider
