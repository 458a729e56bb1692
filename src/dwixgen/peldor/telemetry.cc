/*
 * Describes the telemetry records on the wire and builds the skeleton that serves them. An
 * incoming filter is read by the filter descriptor and passed to the provider's Get; the snapshot
 * it answers is written through the info descriptor, which reaches the counter, gauge, histogram
 * and summary descriptors by reference, and the buckets through the histogram's. The texts in
 * these tables are the wire contract, so renaming a C++ member must leave the first name of its
 * entry alone.
 */
#include "dwixgen/peldor/telemetry.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

// These overrides and the Ref entries below lead to the same descriptor functions, so a record has
// one description whether it is written alone or nested.
BindingTypePtr TelemetryFilterSpec::GetType_() const { return TelemetryFilterSpecBindingType(); }
BindingTypePtr TelemetryTelemetryCounter::GetType_() const {
  return TelemetryTelemetryCounterBindingType();
}
BindingTypePtr TelemetryTelemetryGauge::GetType_() const {
  return TelemetryTelemetryGaugeBindingType();
}
BindingTypePtr TelemetryBucket::GetType_() const { return TelemetryBucketBindingType(); }
BindingTypePtr TelemetryTelemetryHistogram::GetType_() const {
  return TelemetryTelemetryHistogramBindingType();
}
BindingTypePtr TelemetryTelemetrySummary::GetType_() const {
  return TelemetryTelemetrySummaryBindingType();
}
BindingTypePtr TelemetryInfo::GetType_() const { return TelemetryInfoBindingType(); }

// The bound is a double but the count an integer, matching the int64_t member.
BindingTypePtr TelemetryBucketBindingType() {
  return NewRecordType<TelemetryBucket>(
      "com.tuvora.peldor.telemetry.bucket",
      {{"upper_bound", "UpperBound", Double()}, {"count", "Count", Integer()}});
}

// "count" is a Double here but an Integer in histograms and summaries, so the three cannot share
// one field description.
BindingTypePtr TelemetryTelemetryCounterBindingType() {
  return NewRecordType<TelemetryTelemetryCounter>(
      "com.tuvora.peldor.telemetry.telemetry_counter",
      {{"name", "Name", String()}, {"count", "Count", Double()}});
}

BindingTypePtr TelemetryTelemetryGaugeBindingType() {
  return NewRecordType<TelemetryTelemetryGauge>(
      "com.tuvora.peldor.telemetry.telemetry_gauge",
      {{"name", "Name", String()}, {"value", "Value", Double()}});
}

// The template argument names the C++ element of the vector, and the Ref describes that element on
// the wire; both must speak of the same record. The list is not Optional, so having no buckets is
// an empty list rather than an unset field.
BindingTypePtr TelemetryTelemetryHistogramBindingType() {
  return NewRecordType<TelemetryTelemetryHistogram>(
      "com.tuvora.peldor.telemetry.telemetry_histogram",
      {{"name", "Name", String()},
       {"count", "Count", Integer()},
       {"sum", "Sum", Double()},
       {"buckets", "Buckets", List<TelemetryBucket>(Ref(TelemetryBucketBindingType))}});
}

// None of the quantiles is Optional: one that the provider leaves unfilled goes out as 0, just
// like a measured 0.
BindingTypePtr TelemetryTelemetrySummaryBindingType() {
  return NewRecordType<TelemetryTelemetrySummary>("com.tuvora.peldor.telemetry.telemetry_summary",
                                                  {{"name", "Name", String()},
                                                   {"count", "Count", Integer()},
                                                   {"sum", "Sum", Double()},
                                                   {"min", "Min", Double()},
                                                   {"max", "Max", Double()},
                                                   {"median", "Median", Double()},
                                                   {"p75", "P75", Double()},
                                                   {"p95", "P95", Double()},
                                                   {"p99", "P99", Double()},
                                                   {"p999", "P999", Double()}});
}

// Each kind of metric has a list of its own because the element records differ. A new kind needs a
// record, a descriptor, an entry here and a value in the type enum.
BindingTypePtr TelemetryInfoBindingType() {
  return NewRecordType<TelemetryInfo>(
      "com.tuvora.peldor.telemetry.info",
      {{"counters", "Counters",
        List<TelemetryTelemetryCounter>(Ref(TelemetryTelemetryCounterBindingType))},
       {"gauges", "Gauges", List<TelemetryTelemetryGauge>(Ref(TelemetryTelemetryGaugeBindingType))},
       {"histograms", "Histograms",
        List<TelemetryTelemetryHistogram>(Ref(TelemetryTelemetryHistogramBindingType))},
       {"summaries", "Summaries",
        List<TelemetryTelemetrySummary>(Ref(TelemetryTelemetrySummaryBindingType))}});
}

// The nesting mirrors the member's type, an optional around a map keyed by the enum. With Optional
// outermost, an unset "types" stays distinct from an empty set; ["GAUGES"] arrives as a map
// holding GAUGES -> true.
BindingTypePtr TelemetryFilterSpecBindingType() {
  return NewRecordType<TelemetryFilterSpec>(
      "com.tuvora.peldor.telemetry.filter_spec",
      {{"prefix", "Prefix", Optional(String())},
       {"types", "Types",
        Optional(Set<TelemetryTelemetryTypeEnum>(Enum<TelemetryTelemetryTypeEnum>()))}});
}

// The filter can be missing at two levels: the whole parameter may be absent, or present with both
// fields unset, and a provider has to handle both. In REST, prefix=cpu in the query sets
// "filter.prefix", which arrives as Prefix "cpu". Unlike the status services, this one declares
// not_found, so a provider can answer it and have it reach the client.
std::shared_ptr<dwixruntime::core::ApiInterface> NewTelemetryApiInterface(
    std::shared_ptr<TelemetryProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // The one parameter entry corresponds to the first argument of Get; the execution context that
  // follows it is not an input and is not listed.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.telemetry",
       .skeletonName = "TelemetryApiInterface",
       .operations = {
           {.name = "get",
            .parameters = {{"filter", "Filter", Optional(Ref(TelemetryFilterSpecBindingType))}},
            .output = Ref(TelemetryInfoBindingType),
            .errors = {kError, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&TelemetryProvider::Get>(impl),
            .rest = {.httpMethod = "GET",
                     .urlTemplate = "/stats/telemetry",
                     .queryParams = {{"filter.prefix", "prefix"}, {"filter.types", "types"}}}},
       }});
}

}  // namespace peldor::dwixgen::peldor
