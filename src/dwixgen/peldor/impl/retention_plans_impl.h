// The retention-plans service: the default plan is the time-series store's retention of raw
// samples as it applies it now (0 in cache-only mode); the store keeps no coarser samples.
#pragma once

#include "dwixgen/peldor/impl/store_reader.h"
#include "dwixgen/peldor/retention_plans.h"

namespace peldor::dwixgen::peldor::impl {

class RetentionPlansImpl final : public RetentionPlansProvider, StoreReader {
 public:
  using StoreReader::StoreReader;
  base::Result<RetentionPlansInfo> GetDefault(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

}  // namespace peldor::dwixgen::peldor::impl
