// The session keep-alive with a probe of the caller's choice (keepalive/handler.h).
#pragma once

#include <functional>
#include <memory>

#include "torvane/session/keepalive/handler.h"

namespace peldor::torvane::session {

// A keep-alive around `rt` with period `idle` (0 for 600 seconds) whose probe calls `handler`
// with `rt`; without a handler, the server's current time through `rt`.
std::shared_ptr<keepalive::HandlerSOAP> KeepAliveHandler(
    std::shared_ptr<dal25::soap::RoundTripper> rt, base::Duration idle,
    std::function<base::Error(dal25::soap::RoundTripper&)> handler,
    keepalive::Options options = {});

}  // namespace peldor::torvane::session
