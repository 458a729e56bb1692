/*
 * Serves three read-only catalogues, of metrics, of providers and of push data formats, each as a
 * service with a single "list" operation. The record types come first, and each summary's GetType_
 * returns the one built for it. The three factories differ in id, summary type, provider method
 * and URL; what they share, including the declared errors, is put together in ListOperation. A
 * change there reaches all three services.
 */
#include "dwixgen/peldor/catalogues.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr MetricsSummary::GetType_() const { return MetricsSummaryBindingType(); }
BindingTypePtr ProvidersSummary::GetType_() const { return ProvidersSummaryBindingType(); }
BindingTypePtr PushDataFormatsSummary::GetType_() const {
  return PushDataFormatsSummaryBindingType();
}

BindingTypePtr MetricsSummaryBindingType() {
  // The metric's own type is built by calling its function here, while the service factories below
  // pass their record functions to Ref uncalled.
  return NewRecordType<MetricsSummary>("com.tuvora.peldor.metrics.summary",
                                       {{"metric", "Metric", MetricIdBindingType()}});
}

BindingTypePtr ProvidersSummaryBindingType() {
  // The identifier names the kind of resource it belongs to, while id_value is plain text. The
  // member for "type" is Type_, so the two names in a row need not match letter for letter.
  return NewRecordType<ProvidersSummary>("com.tuvora.peldor.providers.summary",
                                         {{"id", "Id", Id("com.tuvora.peldor.model.Provider")},
                                          {"id_value", "IdValue", String()},
                                          {"type", "Type_", String()},
                                          {"scheme", "Scheme", Optional(String())},
                                          {"metadata", "Metadata", Optional(String())},
                                          {"tracking_sn", "TrackingSn", Optional(Integer())}});
}

BindingTypePtr PushDataFormatsSummaryBindingType() {
  // The format is itself the identifier, so a summary carries nothing else.
  return NewRecordType<PushDataFormatsSummary>(
      "com.tuvora.peldor.push_data_formats.summary",
      {{"data_format", "DataFormat", Id("com.tuvora.peldor.model.PushDataFormat")}});
}

namespace {

// The one "list" operation of a catalogue service.
Operation ListOperation(BindingTypePtr output, ProviderCall call, std::string urlTemplate) {
  using namespace dwixlib::dwix::std_::errors;
  // With no parameters there is no input to refuse, and invalid_argument is not declared, unlike
  // for the cache's "get". The arguments were taken by value and are moved on into the operation.
  return {.name = "list",
          .parameters = {},
          .output = std::move(output),
          .errors = {kError, kUnauthenticated, kUnauthorized},
          .call = std::move(call),
          .rest = {.httpMethod = "GET", .urlTemplate = std::move(urlTemplate)}};
}

}  // namespace

std::shared_ptr<dwixruntime::core::ApiInterface> NewMetricsApiInterface(
    std::shared_ptr<MetricsProvider> impl) {
  // A GET of /stats/metrics is thus tied to MetricsProvider::List, whose answer is written as a
  // list of summaries.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.metrics",
       .skeletonName = "MetricsApiInterface",
       .operations = {ListOperation(List<MetricsSummary>(Ref(MetricsSummaryBindingType)),
                                    Calls<&MetricsProvider::List>(impl), "/stats/metrics")}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewProvidersApiInterface(
    std::shared_ptr<ProvidersProvider> impl) {
  // The output type must describe the very summaries that ProvidersProvider::List returns, since
  // the reply is converted by it.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.providers",
       .skeletonName = "ProvidersApiInterface",
       .operations = {ListOperation(List<ProvidersSummary>(Ref(ProvidersSummaryBindingType)),
                                    Calls<&ProvidersProvider::List>(impl), "/stats/providers")}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewPushDataFormatsApiInterface(
    std::shared_ptr<PushDataFormatsProvider> impl) {
  // The service id spells the name with underscores and the URL with hyphens, so neither can be
  // derived by copying the other.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.push_data_formats",
       .skeletonName = "PushDataFormatsApiInterface",
       .operations = {ListOperation(
           List<PushDataFormatsSummary>(Ref(PushDataFormatsSummaryBindingType)),
           Calls<&PushDataFormatsProvider::List>(impl), "/stats/push-data-formats")}});
}

}  // namespace peldor::dwixgen::peldor
