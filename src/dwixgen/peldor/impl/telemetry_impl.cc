/*
 * Takes the snapshot of all four kinds for the prefix first, then returns it whole or moves the
 * wanted lists into an otherwise empty answer. The types thus narrow what is returned, not what is
 * collected.
 */
#include "dwixgen/peldor/impl/telemetry_impl.h"

#include <string_view>
#include <utility>

#include "dwix/util/telemetry_model.h"

namespace peldor::dwixgen::peldor::impl {

base::Result<TelemetryInfo> TelemetryImpl::Get(const std::optional<TelemetryFilterSpec>& filter,
                                               const dwixruntime::core::ExecutionContextPtr&) {
  const std::string_view prefix =
      filter.has_value() && filter->Prefix.has_value() ? *filter->Prefix : std::string_view();
  TelemetryInfo full = dwix::util::FullTelemetry2Model(prefix);
  if (!filter.has_value() || !filter->Types.has_value() || filter->Types->empty()) {
    return {std::move(full), {}};
  }
  TelemetryInfo chosen;
  for (const auto& [kind, wanted] : *filter->Types) {
    // A filter that only holds false flags is not the same as an empty one: COUNTERS flagged
    // false, alone, gives four empty lists.
    if (!wanted) continue;
    if (kind.value == "COUNTERS") {
      chosen.Counters = std::move(full.Counters);
    } else if (kind.value == "GAUGES") {
      chosen.Gauges = std::move(full.Gauges);
    } else if (kind.value == "HISTOGRAMS") {
      chosen.Histograms = std::move(full.Histograms);
    } else if (kind.value == "SUMMARIES") {
      chosen.Summaries = std::move(full.Summaries);
    }
  }
  return {std::move(chosen), {}};
}

}  // namespace peldor::dwixgen::peldor::impl
