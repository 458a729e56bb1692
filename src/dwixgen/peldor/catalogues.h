// Bindings of the three catalogue services, each with one operation "list" that takes no input
// (its input is never read: nothing is filtered or paged) and answers the whole catalogue in the
// provider's order; each declares error, unauthenticated and unauthorized:
//
//   "com.tuvora.peldor.metrics"           "list" -> [MetricsSummary]  (GET "/stats/metrics")
//   "com.tuvora.peldor.providers"         "list" -> [ProvidersSummary]
//                                                                     (GET "/stats/providers")
//   "com.tuvora.peldor.push_data_formats" "list" -> [PushDataFormatsSummary]
//                                                              (GET "/stats/push-data-formats")
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// A metric name known to the service.
struct MetricsSummary : dwixruntime::bindings::LoggedStructureOf<MetricsSummary> {
  std::string Metric;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(MetricsSummary, "peldor", PELDOR_FIELD(Metric, ""))

// A stats provider, described flat: its resource id travels as Type_, IdValue and Scheme rather
// than as an RsrcId.
struct ProvidersSummary : dwixruntime::bindings::LoggedStructureOf<ProvidersSummary> {
  std::string Id;
  std::string IdValue;
  std::string Type_;
  std::optional<std::string> Scheme;
  std::optional<std::string> Metadata;
  std::optional<int64_t> TrackingSn;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ProvidersSummary, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(IdValue, ""),
              PELDOR_FIELD(Type_, ""), PELDOR_FIELD(Scheme, ""), PELDOR_FIELD(Metadata, ""),
              PELDOR_FIELD(TrackingSn, ""))

// A format in which samples can be pushed to endpoints.
struct PushDataFormatsSummary : dwixruntime::bindings::LoggedStructureOf<PushDataFormatsSummary> {
  std::string DataFormat;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(PushDataFormatsSummary, "peldor", PELDOR_FIELD(DataFormat, ""))

dwixruntime::bindings::BindingTypePtr MetricsSummaryBindingType();
dwixruntime::bindings::BindingTypePtr ProvidersSummaryBindingType();
dwixruntime::bindings::BindingTypePtr PushDataFormatsSummaryBindingType();

// The implementations. Errors as for every provider (provider_call.h).
class MetricsProvider {
 public:
  virtual ~MetricsProvider() = default;
  virtual base::Result<std::vector<MetricsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

class ProvidersProvider {
 public:
  virtual ~ProvidersProvider() = default;
  virtual base::Result<std::vector<ProvidersSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

class PushDataFormatsProvider {
 public:
  virtual ~PushDataFormatsProvider() = default;
  virtual base::Result<std::vector<PushDataFormatsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewMetricsApiInterface(
    std::shared_ptr<MetricsProvider> impl);
std::shared_ptr<dwixruntime::core::ApiInterface> NewProvidersApiInterface(
    std::shared_ptr<ProvidersProvider> impl);
std::shared_ptr<dwixruntime::core::ApiInterface> NewPushDataFormatsApiInterface(
    std::shared_ptr<PushDataFormatsProvider> impl);

}  // namespace peldor::dwixgen::peldor
