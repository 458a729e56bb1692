// The catalogue services: the metrics of the stored counters, the stored providers, the push-data
// formats and the resource types of the stored resource-id definitions, each listed whole in the
// store's order. A store failure is logged with its cause and answered with the service's own
// message, without the cause.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "dwix/common/repository.h"
#include "dwixgen/peldor/catalogues.h"
#include "dwixgen/peldor/resource_schemas.h"

namespace peldor::dwixgen::peldor::impl {

inline constexpr std::string_view kMetricsListFailed = "com.tuvora.peldor.metrics_list_failed";
inline constexpr std::string_view kProvidersListFailed = "com.tuvora.peldor.providers_list_failed";
inline constexpr std::string_view kResourceTypesListFailed =
    "com.tuvora.peldor.resource_types_list_failed";

class MetricsImpl final : public MetricsProvider {
 public:
  explicit MetricsImpl(std::shared_ptr<const dwix::common::Repository> repo)
      : repo_(std::move(repo)) {}
  base::Result<std::vector<MetricsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  std::shared_ptr<const dwix::common::Repository> repo_;
};

// Scheme, metadata and tracking serial are always sent, empty or 0 when the provider has none.
class ProvidersImpl final : public ProvidersProvider {
 public:
  explicit ProvidersImpl(std::shared_ptr<const dwix::common::Repository> repo)
      : repo_(std::move(repo)) {}
  base::Result<std::vector<ProvidersSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  std::shared_ptr<const dwix::common::Repository> repo_;
};

class PushDataFormatsImpl final : public PushDataFormatsProvider {
 public:
  base::Result<std::vector<PushDataFormatsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

class ResourceTypesImpl final : public ResourceTypesProvider {
 public:
  explicit ResourceTypesImpl(std::shared_ptr<const dwix::common::Repository> repo)
      : repo_(std::move(repo)) {}
  base::Result<std::vector<ResourceTypesSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  std::shared_ptr<const dwix::common::Repository> repo_;
};

}  // namespace peldor::dwixgen::peldor::impl
