// Copying the context headers of a request into a call's contexts: "…dwix-ctx-<key>" headers,
// "accept-language" and "User-Agent" into the application context, "tuvora-api-session-id" into
// the security context. Runs after "ctx" is read, so a header overrides the same entry.
#pragma once

#include "base/http/server/server.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwixruntime::protocol::server {

// The security scheme a session header selects.
inline constexpr std::string_view kSessionScheme = "com.tuvora.dwix.std.security.session_id";

// The execution context must have an application context; a session header on a context
// without a security context gives it a new one.
void CopyHeadersToContexts(core::ExecutionContext& ctx, const base::http::Request& request);

}  // namespace peldor::dwixruntime::protocol::server
