// The HTTP request of one dwix call: the JSON-RPC "invoke" envelope posted to the server, with
// the call's identifying headers and the context headers of its application and security
// contexts. Pure functions, except that a call without "opId" gets one in its application
// context (which belongs to that call).
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::protocol::client {

// The framework's version in the User-Agent.
inline constexpr std::string_view kDwixVersion = "2.100.0";

// "dWIX/2.100.0 <run-time>/<version> (<os>; <processor>)".
const std::string& ClientUserAgent();

struct CallDescription {
  std::string_view address;
  std::string_view serviceId;
  std::string_view operationId;
  // Asks for a streamed reply: `streamingAccept` becomes a second Accept value.
  bool streaming = false;
  std::string_view streamingAccept;
};

// Fails when the input cannot be encoded. `ctx` must not be null.
base::Result<base::http::ClientRequest> BuildHttpRequest(const CallDescription& call,
                                                         const data::DataValuePtr& input,
                                                         const core::ExecutionContextPtr& ctx);

}  // namespace peldor::dwixruntime::protocol::client
