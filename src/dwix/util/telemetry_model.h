// The telemetry service's answer, made from a snapshot of the process's metrics registry.
//
// Names are those the registry holds: the dotted telemetry names with ":" for "." and "_" for
// "-" ("handlers.getRsrcAddrs.ghosts" is listed as "handlers:getRsrcAddrs:ghosts"). JSON has no
// form for NaN or the infinities, and one such number would make the whole answer unwritable,
// so a counter or gauge whose value is not finite is left out, and a sum or quantile that is not
// finite reads 0.
#pragma once

#include <string>
#include <string_view>

#include "dwixgen/peldor/telemetry.h"
#include "introspect/snapshot.h"

namespace peldor::dwix::util {

// Every metric whose registry name begins with `prefix` (byte for byte; every metric for the
// empty prefix), each in the list of its kind, in the registry's order. The four lists are
// always there; a registry that cannot be gathered gives four empty ones.
dwixgen::peldor::TelemetryInfo FullTelemetry2Model(std::string_view prefix);

// The histogram's count, sum and cumulative buckets; the buckets of an infinite upper bound
// are left out.
dwixgen::peldor::TelemetryTelemetryHistogram histogram2Model(
    std::string name, const introspect::HistogramSnapshot& snapshot);

// The summary's count, sum and its values at the quantiles 0 (min), 1 (max), 0.5 (median),
// 0.75, 0.95, 0.99 and 0.999; a quantile the summary does not track reads 0.
dwixgen::peldor::TelemetryTelemetrySummary summary2Model(
    std::string name, const introspect::SummarySnapshot& snapshot);

}  // namespace peldor::dwix::util
