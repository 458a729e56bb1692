// The failures of the JSON-RPC client: a runtime error (message id, arguments, English text)
// paired with the standard error the caller receives, and the method results made of them.
// Plain values; every function here may run on any thread.
#pragma once

#include <string_view>

#include "base/errors/error.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::protocol::client {

// The payload that marks a base::Error as a response error; its cause is the runtime error.
struct ResponseErrorDefinition {
  bindings::ErrorDefinitionPtr definition;
};

// A response error: its text is the runtime error's text. The runtime error is logged at error
// level when it is made.
base::Error NewResponseError(const bindings::ErrorDefinitionPtr& definition,
                             std::string_view messageId, l10n::MessageArgs args = {});
// internal_server_error "dwix.protocol.client.response.error" with `errMsg`.
base::Error NewResponseHandlingError(std::string_view errMsg);

// The result holding the error value of a response error: its standard error, its one message,
// no data. Any other error becomes an internal_server_error holding it.
core::MethodResult ErrorResult(const base::Error& responseError);

// A result stream that holds `result` alone and is already closed.
core::MethodResult SingleResultStream(core::MethodResult result);

}  // namespace peldor::dwixruntime::protocol::client
