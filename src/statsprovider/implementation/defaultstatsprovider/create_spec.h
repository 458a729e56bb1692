// The client-profile create spec that every host provider of the process registers: built once,
// on first need, under one process-wide lock, so hosts that need it at the same moment fetch the
// issuer alias and the domain once. A failed fetch stores nothing and the next caller tries again.
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "statsprovider/client_profile.h"
#include "statsprovider/implementation/defaultstatsprovider/defaultstatsprovider.h"

namespace peldor::statsprovider::implementation::defaultstatsprovider {

// The role of the host providers' own calls, whose identity the profile names.
inline constexpr const char* kPeldorAdminRole = "peldor-admin";

// The spec, built with `fetch` (for the role "peldor-admin") when the process has none yet. The
// spec is shared and never changes; callers copy what they need from it.
base::Result<std::shared_ptr<const ClientProfileCreateSpec>> getClientProfileCreateSpec(
    const base::Context& ctx, const FetchIssuerAliasAndDomainFunc& fetch);

}  // namespace peldor::statsprovider::implementation::defaultstatsprovider
