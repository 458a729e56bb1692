// The health and management services. Health answers ok whenever the service can answer at all;
// management describes the three stores (port and schema revision) and the time-series store's
// size limit, as the data-access interfaces give them: in cache-only mode those are the cache's
// placeholders (port 0 or 1, empty revisions, no limit).
#pragma once

#include <functional>
#include <memory>

#include "dwix/common/repository.h"
#include "dwixgen/peldor/status.h"

namespace peldor::dwixgen::peldor::impl {

class HealthImpl final : public HealthProvider {
 public:
  base::Result<HealthInfo> Get(const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

// The stores' ports and revisions, asked core, state, then time series.
ManagementDbsConfigs GetDbsConfigs(const dwix::common::Repository& repo);
// The time-series store's configured size limit in bytes; the actual size is left out.
ManagementTsdbSizeInfo GetTsdbSize(const dwix::common::Repository& repo);

class ManagementImpl final : public ManagementProvider {
 public:
  using DbsConfigsReader = std::function<ManagementDbsConfigs(const dwix::common::Repository&)>;
  using TsdbSizeReader = std::function<ManagementTsdbSizeInfo(const dwix::common::Repository&)>;

  ManagementImpl(std::shared_ptr<const dwix::common::Repository> repo,
                 DbsConfigsReader getDbsConfigs = GetDbsConfigs,
                 TsdbSizeReader getTsdbSize = GetTsdbSize);

  base::Result<ManagementInfo> Get(const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  std::shared_ptr<const dwix::common::Repository> repo_;
  DbsConfigsReader getDbsConfigsFunc_;
  TsdbSizeReader getTsdbSizeFunc_;
};

}  // namespace peldor::dwixgen::peldor::impl
