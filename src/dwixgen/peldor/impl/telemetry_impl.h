// The telemetry service: the process's own metrics at the moment of the call, optionally only
// those whose names begin with the filter's prefix and only the kinds its types name. It keeps
// no state and never fails.
#pragma once

#include <optional>

#include "base/errors/error.h"
#include "dwixgen/peldor/telemetry.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwixgen::peldor::impl {

class TelemetryImpl final : public TelemetryProvider {
 public:
  // Without types, or with none listed, every list is filled; otherwise only the lists of the
  // kinds flagged true, the others left empty. A kind outside the four fills nothing.
  base::Result<TelemetryInfo> Get(const std::optional<TelemetryFilterSpec>& filter,
                                  const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

}  // namespace peldor::dwixgen::peldor::impl
