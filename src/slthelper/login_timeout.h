// The bound on a new connection's exchanges with the management server: the service content and
// service versions each client reads, and the first login. A server that accepts the connection
// but never answers must not hold start-up for ever; the waits for the discovery agent (its
// record, the trusted roots) stay outside the bound, as the platform may start the service long
// before the agent is ready.
#pragma once

#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"

namespace peldor::slthelper {

// The error of exchanges with the management server at `url` that `bound` cut short.
base::Error loginTimedOut(std::string_view url, base::Duration bound, const base::Error& cause);

// Runs `exchanges` (given a context, returning a base::Result) under a child of `ctx` that ends
// `bound` from now; without a bound when it is zero or less. When the bound, not `ctx`, ended
// them, their error becomes loginTimedOut's.
template <class F>
auto withinLoginTimeout(const base::Context& ctx, base::Duration bound, std::string_view url,
                        F&& exchanges) {
  auto [bounded, end] =
      bound > base::Duration::zero() ? base::WithTimeout(ctx, bound) : base::WithCancel(ctx);
  auto result = exchanges(bounded);
  if (result.err && bounded.Err().Is(base::DeadlineExceeded) && !ctx.Err()) {
    result.err = loginTimedOut(url, bound, result.err);
  }
  end();
  return result;
}

}  // namespace peldor::slthelper
