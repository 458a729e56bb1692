// The catalogue services: the metrics of the stored counters, the stored providers, the push-data
// formats and the resource types of the stored resource-id definitions, each listed whole in the
// store's order. A store failure is logged with its cause and answered with the service's own
// message, without the cause.
#pragma once

#include <string_view>
#include <vector>

#include "dwixgen/peldor/catalogues.h"
#include "dwixgen/peldor/impl/store_reader.h"
#include "dwixgen/peldor/resource_schemas.h"

namespace peldor::dwixgen::peldor::impl {

inline constexpr std::string_view kMetricsListFailed = "com.tuvora.peldor.metrics_list_failed";
inline constexpr std::string_view kProvidersListFailed = "com.tuvora.peldor.providers_list_failed";
inline constexpr std::string_view kResourceTypesListFailed =
    "com.tuvora.peldor.resource_types_list_failed";

class MetricsImpl final : public MetricsProvider, StoreReader {
 public:
  using StoreReader::StoreReader;
  base::Result<std::vector<MetricsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

// Scheme, metadata and tracking serial are always sent, empty or 0 when the provider has none.
class ProvidersImpl final : public ProvidersProvider, StoreReader {
 public:
  using StoreReader::StoreReader;
  base::Result<std::vector<ProvidersSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

class PushDataFormatsImpl final : public PushDataFormatsProvider {
 public:
  base::Result<std::vector<PushDataFormatsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

class ResourceTypesImpl final : public ResourceTypesProvider, StoreReader {
 public:
  using StoreReader::StoreReader;
  base::Result<std::vector<ResourceTypesSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

}  // namespace peldor::dwixgen::peldor::impl
