// What the operation tables of the queries and stream clients share: the input field of a query
// and the helpers of their REST mappings.
#pragma once

#include <initializer_list>

#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

// The statuses of the errors every operation declares (service_unavailable 503, unauthenticated
// 401, unauthorized 403), then those of `more`.
dwixruntime::protocol::StatusMap DeclaredErrors(
    std::initializer_list<dwixruntime::protocol::StatusMap::value_type> more);

// The input field "query" of every operation that names a query.
dwixruntime::bindings::FieldBinding QueryField();

// The path parameter of every operation that names a query.
inline dwixruntime::protocol::NameMap QueryPath() { return {{"query", "query"}}; }

}  // namespace peldor::statsprovider::client_bindings::stats::provider
