// What a call's context carries to Client::RoundTrip: the SOAP header of the call and the
// operation id, which the server logs with the request.
#pragma once

#include <string>

#include "base/sync/context.h"
#include "torvane/dal25/soap/envelope.h"

namespace peldor::torvane::dal25::soap {

// The operation id of the calls made with a context: WithValue(ctx, OperationID, "op-1").
inline constexpr base::ContextKey<std::string> OperationID{"dal25 operation id"};

// A context whose calls send `header`.
base::Context WithHeader(const base::Context& ctx, Header header);

// The header the context carries, or null.
const Header* HeaderOf(const base::Context& ctx);

}  // namespace peldor::torvane::dal25::soap
