// The operations for which the API metadata names no authentication scheme at any level
// (operation, service, package). The filter fails closed for them (an identity is required), so
// they still work for authenticated callers; but a missing entry is most likely an oversight in
// the metadata file, and start-up says so.
#pragma once

#include "dwixruntime/provider/local_provider.h"
#include "dwixruntime/security/authentication_filter.h"

namespace peldor::jsonrpc {

// Logs a warning naming the service and operation of each such operation of `local`.
void WarnUnguardedOperations(const dwixruntime::provider::LocalProvider& local,
                             const dwixruntime::security::AuthenticationFilter& filter);

}  // namespace peldor::jsonrpc
