// The retention-plans service: the default plan is the time-series store's retention of raw
// samples as it applies it now (0 in cache-only mode); the store keeps no coarser samples.
#pragma once

#include <memory>
#include <utility>

#include "dwix/common/repository.h"
#include "dwixgen/peldor/retention_plans.h"

namespace peldor::dwixgen::peldor::impl {

class RetentionPlansImpl final : public RetentionPlansProvider {
 public:
  explicit RetentionPlansImpl(std::shared_ptr<const dwix::common::Repository> repo)
      : repo_(std::move(repo)) {}
  base::Result<RetentionPlansInfo> GetDefault(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  std::shared_ptr<const dwix::common::Repository> repo_;
};

}  // namespace peldor::dwixgen::peldor::impl
