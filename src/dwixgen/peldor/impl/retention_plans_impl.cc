/*
 * Answers the default plan with the store's retention, read afresh on each call; only the raw age
 * is set.
 */
#include "dwixgen/peldor/impl/retention_plans_impl.h"

namespace peldor::dwixgen::peldor::impl {

base::Result<RetentionPlansInfo> RetentionPlansImpl::GetDefault(
    const dwixruntime::core::ExecutionContextPtr&) {
  RetentionPlansInfo info;
  info.MaxAges.Raw = repo_->Tsdb->RetentionTimeSec();
  return {std::move(info), {}};
}

}  // namespace peldor::dwixgen::peldor::impl
