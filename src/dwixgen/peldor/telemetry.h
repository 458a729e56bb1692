// Bindings of the telemetry service "com.tuvora.peldor.telemetry": a client reads a snapshot of
// the service's own metrics, optionally only those whose names begin with a prefix and only the
// kinds it names. Its one operation:
//
//   "get" ("filter": TelemetryFilterSpec, optional) -> TelemetryInfo; error, not_found,
//         unauthenticated, unauthorized (no invalid_argument: a provider answering it is
//         answered "Invalid error returned by server")
//
// REST: GET "/stats/telemetry", the filter's fields in the query parameters "prefix" and "types".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// A kind of metric, one per list of TelemetryInfo. Other texts pass through both ways.
struct TelemetryTelemetryTypeEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.telemetry.telemetry_type";
  static constexpr std::string_view kValues[] = {"COUNTERS", "GAUGES", "HISTOGRAMS", "SUMMARIES"};
  static bool TelemetryTelemetryTypeEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<TelemetryTelemetryTypeEnum>(text);
  }
};
PELDOR_ENUM(TelemetryTelemetryTypeEnum, "peldor")

// Which metrics to read; both fields are optional and independent. "types" travels as a list of
// kinds and is held as a set: each kind listed maps to true, an empty list gives an empty map,
// an unset one none.
struct TelemetryFilterSpec : dwixruntime::bindings::LoggedStructureOf<TelemetryFilterSpec> {
  std::optional<std::string> Prefix;
  std::optional<std::map<TelemetryTelemetryTypeEnum, bool>> Types;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(TelemetryFilterSpec, "peldor", PELDOR_FIELD(Prefix, ""), PELDOR_FIELD(Types, ""))

// A counter's value is a double, as the registry keeps it.
struct TelemetryTelemetryCounter
    : dwixruntime::bindings::LoggedStructureOf<TelemetryTelemetryCounter> {
  std::string Name;
  double Count = 0;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(TelemetryTelemetryCounter, "peldor", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Count, ""))

struct TelemetryTelemetryGauge : dwixruntime::bindings::LoggedStructureOf<TelemetryTelemetryGauge> {
  std::string Name;
  double Value = 0;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(TelemetryTelemetryGauge, "peldor", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Value, ""))

// One bucket of a histogram: the observations up to and including its upper bound.
struct TelemetryBucket : dwixruntime::bindings::LoggedStructureOf<TelemetryBucket> {
  double UpperBound = 0;
  int64_t Count = 0;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(TelemetryBucket, "peldor", PELDOR_FIELD(UpperBound, ""), PELDOR_FIELD(Count, ""))

struct TelemetryTelemetryHistogram
    : dwixruntime::bindings::LoggedStructureOf<TelemetryTelemetryHistogram> {
  std::string Name;
  int64_t Count = 0;
  double Sum = 0;
  std::vector<TelemetryBucket> Buckets;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(TelemetryTelemetryHistogram, "peldor", PELDOR_FIELD(Name, ""),
              PELDOR_FIELD(Count, ""), PELDOR_FIELD(Sum, ""), PELDOR_FIELD(Buckets, ""))

// A summary's count and sum, and its values at the quantiles 0 (Min), 1 (Max), 0.5 (Median),
// 0.75, 0.95, 0.99 and 0.999.
struct TelemetryTelemetrySummary
    : dwixruntime::bindings::LoggedStructureOf<TelemetryTelemetrySummary> {
  std::string Name;
  int64_t Count = 0;
  double Sum = 0;
  double Min = 0;
  double Max = 0;
  double Median = 0;
  double P75 = 0;
  double P95 = 0;
  double P99 = 0;
  double P999 = 0;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(TelemetryTelemetrySummary, "peldor", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Count, ""),
              PELDOR_FIELD(Sum, ""), PELDOR_FIELD(Min, ""), PELDOR_FIELD(Max, ""),
              PELDOR_FIELD(Median, ""), PELDOR_FIELD(P75, ""), PELDOR_FIELD(P95, ""),
              PELDOR_FIELD(P99, ""), PELDOR_FIELD(P999, ""))

// The answer of "get": the four lists are always present, empty when nothing is listed.
struct TelemetryInfo : dwixruntime::bindings::LoggedStructureOf<TelemetryInfo> {
  std::vector<TelemetryTelemetryCounter> Counters;
  std::vector<TelemetryTelemetryGauge> Gauges;
  std::vector<TelemetryTelemetryHistogram> Histograms;
  std::vector<TelemetryTelemetrySummary> Summaries;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(TelemetryInfo, "peldor", PELDOR_FIELD(Counters, ""), PELDOR_FIELD(Gauges, ""),
              PELDOR_FIELD(Histograms, ""), PELDOR_FIELD(Summaries, ""))

dwixruntime::bindings::BindingTypePtr TelemetryBucketBindingType();
dwixruntime::bindings::BindingTypePtr TelemetryTelemetryCounterBindingType();
dwixruntime::bindings::BindingTypePtr TelemetryTelemetryGaugeBindingType();
dwixruntime::bindings::BindingTypePtr TelemetryTelemetryHistogramBindingType();
dwixruntime::bindings::BindingTypePtr TelemetryTelemetrySummaryBindingType();
dwixruntime::bindings::BindingTypePtr TelemetryInfoBindingType();
dwixruntime::bindings::BindingTypePtr TelemetryFilterSpecBindingType();

// The telemetry implementation. Errors as for every provider (provider_call.h).
class TelemetryProvider {
 public:
  virtual ~TelemetryProvider() = default;
  // `filter` is absent when the caller gave none.
  virtual base::Result<TelemetryInfo> Get(const std::optional<TelemetryFilterSpec>& filter,
                                          const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewTelemetryApiInterface(
    std::shared_ptr<TelemetryProvider> impl);

}  // namespace peldor::dwixgen::peldor
