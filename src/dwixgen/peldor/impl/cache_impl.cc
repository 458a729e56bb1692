/*
 * Answers one synchronisation request in three steps: it checks the window and page, takes deleted
 * ids from the manager's record, then fills the room left with a page of specs. The checks all
 * come before the record is touched, so a malformed request costs no caller any ids. Taking is
 * destructive, which is why a failed listing must hand the ids back before its error is returned.
 * Limits, start time and conversion function are fixed at construction, so the state that changes
 * between calls is the manager's.
 */
#include "dwixgen/peldor/impl/cache_impl.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/gofmt/strconv.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/acq_spec_info.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/field.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwix::common::kErrorTypeError;
using dwix::common::kErrorTypeInvalidArgument;
using dwix::common::MessageArgs;
using dwix::common::NewLocalizedError;
using dwixruntime::core::ExecutionContextPtr;

base::Result<CacheSyncResult> Refused(const ExecutionContextPtr& ctx, std::string_view type,
                                      std::string_view msgId,
                                      std::optional<MessageArgs> args = std::nullopt) {
  return {CacheSyncResult{}, NewLocalizedError(ctx, type, msgId, args)};
}

}  // namespace

CacheImpl::CacheImpl(std::shared_ptr<acqspecmgr::SyncInterface> acqSpecSync,
                     int acqSpecsLimitPerPage, int delAcqSpecsLimitPerPage,
                     int64_t peldorLatestStartTime, base::Clock& clock,
                     DbsAcqSpecs2CacheAcqSpecsFunc dbsAcqSpecs2CacheAcqSpecs)
    : acqSpecSync_(std::move(acqSpecSync)),
      acqSpecsLimitPerPage_(acqSpecsLimitPerPage),
      delAcqSpecsLimitPerPage_(delAcqSpecsLimitPerPage),
      peldorLatestStartTime_(peldorLatestStartTime),
      clock_(&clock),
      dbsAcqSpecs2CacheAcqSpecs_(dbsAcqSpecs2CacheAcqSpecs) {}

int CacheImpl::specBudget(int deleted) const {
  // With the limits 400 and 100000 this is 250 ids to a spec. Both limits become doubles first, so
  // a ratio that is not whole is not cut short by integer division.
  const double idsPerSpec =
      static_cast<double>(delAcqSpecsLimitPerPage_) / static_cast<double>(acqSpecsLimitPerPage_);
  // Rounding up charges a part-filled group as a whole spec: 251 ids cost 2 and leave 398.
  const double budget = static_cast<double>(acqSpecsLimitPerPage_) -
                        std::ceil(static_cast<double>(deleted) / idsPerSpec);
  // A negative difference leaves no room for specs; the bound keeps the cast defined whatever
  // the limits.
  return budget > 0 ? static_cast<int>(std::min(budget, static_cast<double>(acqSpecsLimitPerPage_)))
                    : 0;
}

base::Result<CacheSyncResult> CacheImpl::Get(const CacheQuerySpec& spec,
                                             const ExecutionContextPtr& ctx) {
  const int64_t now = base::UnixSeconds(clock_->Now());
  // This runs before the window's own shape is looked at, so a window that is both reversed and in
  // the future gets the time message.
  if (spec.StartEpoch > now || spec.EndEpoch > now) {
    return Refused(ctx, kErrorTypeInvalidArgument, "com.tuvora.peldor.cache_get_invalid_time",
                   MessageArgs{{"time", std::to_string(now)}});
  }
  if (spec.StartEpoch >= spec.EndEpoch) {
    return Refused(ctx, kErrorTypeInvalidArgument,
                   "com.tuvora.peldor.cache_get_invalid_time_window");
  }
  // Start 0 asks for a full synchronisation and is exempt. For any other start this also covers
  // the end, which is already known to be later.
  if (spec.StartEpoch != 0 && spec.StartEpoch < peldorLatestStartTime_) {
    return Refused(ctx, kErrorTypeError, "com.tuvora.peldor.cache_get_invalid_start_epoch");
  }
  if (spec.StartEpoch == 0 && spec.EndEpoch < peldorLatestStartTime_) {
    return Refused(ctx, kErrorTypeError, "com.tuvora.peldor.cache_get_invalid_end_epoch");
  }
  dbs::DbID startID = 0;
  if (spec.Page) {
    // Empty text, stray characters and values beyond 64 bits come back as parse errors; negative
    // numbers parse, so they need the second test.
    auto [page, err] = base::gofmt::ParseInt(*spec.Page, 10, 64);
    if (err || page < 0) {
      return Refused(ctx, kErrorTypeInvalidArgument, "com.tuvora.peldor.acq_specs_invalid_page");
    }
    startID = page;
  }

  const plogger::Plogger log = Loggers().Logger();
  log.Info("Retrieving Sync data with input", plogger::Int("StartEpoch", spec.StartEpoch),
           plogger::Int("EndEpoch", spec.EndEpoch), plogger::Int("Page", startID));

  // This has to precede the take, or a client rebuilding its copy would be sent ids from before
  // the rebuild. A given page, even "0", marks a continuation and keeps the record.
  if (spec.StartEpoch == 0 && !spec.Page) acqSpecSync_->ResetDeletedAcqSpecsIDs();
  const std::vector<dbs::DbID> deleted =
      acqSpecSync_->RetrieveInternalDeletedAcqSpecsIDs(delAcqSpecsLimitPerPage_);

  CacheSyncResult result;
  // A full take may have left more ids behind, and the budget would be 0 anyway (100000 / 250 =
  // 400). The listing is skipped, and page "0" sends the client back for the specs from the start.
  if (std::ssize(deleted) == delAcqSpecsLimitPerPage_) {
    result.Next = "0";
  } else {
    auto [page, err] = acqSpecSync_->RetrieveInternalAcqSpecPaginated(
        specBudget(static_cast<int>(deleted.size())), startID, spec.StartEpoch, spec.EndEpoch);
    if (err) {
      // The ids were taken out of the record for this answer, which now never goes out.
      acqSpecSync_->RestoreInternalDeletedAcqSpecsIDs(deleted);
      log.Error("could not retrieve internal acqSpecs", plogger::Err(err));
      return Refused(ctx, kErrorTypeError, "com.tuvora.peldor.cache_acqspec_get_failed");
    }
    result.CreatedAcqSpecs = dbsAcqSpecs2CacheAcqSpecs_(page.created);
    result.UpdatedAcqSpecs = dbsAcqSpecs2CacheAcqSpecs_(page.updated);
    result.Next = std::move(page.next);
  }
  result.DeletedAcqSpecs.reserve(deleted.size());
  for (dbs::DbID id : deleted) result.DeletedAcqSpecs.push_back(std::to_string(id));
  return {std::move(result), {}};
}

CacheImpl NewCacheServiceImpl(std::shared_ptr<acqspecmgr::SyncInterface> acqSpecSync,
                              int acqSpecsLimitPerPage, int delAcqSpecsLimitPerPage,
                              base::Clock& clock) {
  return CacheImpl(std::move(acqSpecSync), acqSpecsLimitPerPage, delAcqSpecsLimitPerPage,
                   base::UnixSeconds(clock.Now()), clock, &dwix::util::DbsAcqSpecs2CacheAcqSpecs);
}

}  // namespace peldor::dwixgen::peldor::impl
