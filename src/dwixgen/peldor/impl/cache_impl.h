// The cache synchronisation service "com.tuvora.peldor.cache": a client keeps a copy of the
// internal acquisition specs (memo beginning "tuvora-qel-internal;") and brings it up to date
// with "get": the specs created or modified within a window of epoch seconds, page by page, and
// the ids of those deleted since the previous call.
//
// The acquisition-spec manager keeps the deleted ids in memory only, from the time this service
// was built, so a window may not reach back before that time; an older copy is rebuilt by a full
// synchronisation (start 0, no page), which also empties the record for every caller. Each
// deleted id goes to the one call that takes it. A call that takes ids and then cannot read the
// specs puts the ids back, so that the next call lists them.
//
// Built once and never changed: calls may run on any number of threads; the manager guards the
// record and the specs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/clock/clock.h"
#include "dbs/records/acqspec.h"
#include "dwixgen/peldor/cache.h"

namespace peldor::dwixgen::peldor::impl {

// The most specs in one answer of "get".
inline constexpr int kCacheAcqSpecsLimitPerPage = 400;
// The most deleted ids in one answer of "get".
inline constexpr int kCacheDelAcqSpecsLimitPerPage = 100000;

// Stored specs to their cache form, in their order.
using DbsAcqSpecs2CacheAcqSpecsFunc =
    std::vector<CacheAcqSpec> (*)(std::span<const dbs::AcqSpec> specs);

class CacheImpl final : public CacheProvider {
 public:
  // `clock` gives every "now" and must outlive the service; `peldorLatestStartTime` is the epoch
  // second from which the manager's record of deleted ids is complete.
  CacheImpl(std::shared_ptr<acqspecmgr::SyncInterface> acqSpecSync, int acqSpecsLimitPerPage,
            int delAcqSpecsLimitPerPage, int64_t peldorLatestStartTime, base::Clock& clock,
            DbsAcqSpecs2CacheAcqSpecsFunc dbsAcqSpecs2CacheAcqSpecs);

  // The spec budget of an answer shrinks by one for every (deleted ids per answer ÷ specs per
  // answer) deleted ids it holds, so that one answer stays bounded.
  base::Result<CacheSyncResult> Get(const CacheQuerySpec& spec,
                                    const dwixruntime::core::ExecutionContextPtr& ctx) override;

  int64_t PeldorLatestStartTime() const { return peldorLatestStartTime_; }

 private:
  // How many specs an answer holding `deleted` ids may list.
  int specBudget(int deleted) const;

  const std::shared_ptr<acqspecmgr::SyncInterface> acqSpecSync_;
  const int acqSpecsLimitPerPage_;
  const int delAcqSpecsLimitPerPage_;
  const int64_t peldorLatestStartTime_;
  base::Clock* const clock_;
  const DbsAcqSpecs2CacheAcqSpecsFunc dbsAcqSpecs2CacheAcqSpecs_;
};

// The service as start-up builds it: its start time is the present second of `clock`, and specs
// take their cache form through dwix::util::DbsAcqSpecs2CacheAcqSpecs.
CacheImpl NewCacheServiceImpl(std::shared_ptr<acqspecmgr::SyncInterface> acqSpecSync,
                              int acqSpecsLimitPerPage, int delAcqSpecsLimitPerPage,
                              base::Clock& clock = base::SystemClock());

}  // namespace peldor::dwixgen::peldor::impl
