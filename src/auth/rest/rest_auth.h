// The REST API's authentication handlers. Until they land, InstantiateAPIAuthHandlers only
// records whether authentication is bypassed.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "sltservices/sltsa.h"

namespace peldor::auth::rest {

void InstantiateAPIAuthHandlers(const base::Context& ctx,
                                std::shared_ptr<const sltservices::SltSa> sltsa, bool bypassAuth);

}  // namespace peldor::auth::rest
