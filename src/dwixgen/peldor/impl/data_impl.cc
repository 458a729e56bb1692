/*
 * Answers one page of data points: the filter is parsed into store parameters, the store is read
 * row by row into the page, and the times of the rows read decide whether a next-page token goes
 * with it. A failed parse or read is logged with its cause and ends the call with an empty result
 * and a localized error. The token comes back in a later call's filter, where it sets the start
 * second and the offset that the following token is counted from.
 */
#include "dwixgen/peldor/impl/data_impl.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api_common/data_points.h"
#include "dwix/common/dwix_error.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/data_filter.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/field.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwix::common::kErrorTypeError;
using dwix::common::kErrorTypeInvalidArgument;
using dwix::common::NewLocalizedError;
using dwixruntime::core::ExecutionContextPtr;

constexpr const char* kFilterInvalid = "Filter-Params validation failed : ";

base::Result<DataDataPointsResult> EmptyPage(const ExecutionContextPtr& ctx, std::string_view type,
                                             std::string_view msgId) {
  return {DataDataPointsResult{}, NewLocalizedError(ctx, type, msgId)};
}

// The token of the page after a full one whose rows lie at `rowTimes` (ascending), read from
// `start` on after skipping `offset` rows.
std::string NextPageToken(const std::vector<int64_t>& rowTimes, int64_t start, int64_t offset) {
  // `rowTimes` must not be empty here.
  const int64_t lastTs = rowTimes.back();
  // The whole page lies in its start second, so the rows skipped before it belong to that second
  // too and are added: start 500, offset 4 and four rows give "500_8".
  if (lastTs == start) {
    return std::to_string(start) + "_" +
           std::to_string(static_cast<int64_t>(rowTimes.size()) + offset);
  }
  // The rows of the last second end the page; the first of them is found among the rows before
  // the last one.
  auto first = std::lower_bound(rowTimes.begin(), rowTimes.end() - 1, lastTs);
  // The skipped rows lie in the earlier start second and are left out of the count: times 101,
  // 102, 102, 102 give "102_3". When no earlier row shares the last second, the search stops at
  // the last row and the count is 1.
  return std::to_string(lastTs) + "_" + std::to_string(rowTimes.end() - first);
}

}  // namespace

base::Result<DataDataPointsResult> DataImpl::QueryDataPoints(
    const std::optional<DataFilterSpec>& filter, const ExecutionContextPtr& ctx) {
  const plogger::Plogger lg = Loggers().Logger();
  auto parsed = dwix::util::ParseDataFilterParams(filter);
  if (auto* failure = std::get_if<dwix::common::DwixError>(&parsed)) {
    base::Error err = NewLocalizedError(ctx, *failure);
    lg.Error(kFilterInvalid, plogger::Err(err));
    return {DataDataPointsResult{}, err};
  }
  apicommon::HandleDataFilterParams& params = std::get<apicommon::HandleDataFilterParams>(parsed);
  params.Limit = dataPointsLimitPerPage_;

  DataDataPointsResult page;
  // Takes the time of each row read, also of those that never reach the callback, so the size of
  // `page.DataPoints` can't stand in for it below.
  std::vector<int64_t> rowTimes;
  rowTimes.reserve(static_cast<size_t>(dataPointsLimitPerPage_));
  apicommon::GetDataErrors errs = apicommon::HandleGetData(
      &params, repo_->Sttdb.get(), repo_->Tsdb.get(),
      [&page](int64_t rsrcAddr, int64_t tsSec, const dbs::CidMid& cidMid, double val) {
        DataDataPoint& point = page.DataPoints.emplace_back();
        point.Cid = cidMid.CID.str();
        point.Mid = std::to_string(cidMid.MID);
        point.Rid = std::to_string(rsrcAddr);
        point.Ts = tsSec;
        point.Val = val;
      },
      &rowTimes);
  if (errs.noCounters) {
    lg.Error(kFilterInvalid, plogger::Err(errs.noCounters));
    return EmptyPage(ctx, kErrorTypeInvalidArgument,
                     "com.tuvora.peldor.data_points_invalid_counter_filter");
  }
  if (errs.noResources) {
    lg.Error(kFilterInvalid, plogger::Err(errs.noResources));
    return EmptyPage(ctx, kErrorTypeInvalidArgument,
                     "com.tuvora.peldor.data_points_invalid_resource_filter");
  }
  if (errs.err) {
    lg.Error("Could not retrieve Data points from database : ", plogger::Err(errs.err));
    return EmptyPage(ctx, kErrorTypeError, "com.tuvora.peldor.data_points_query_failed");
  }

  // A page filled exactly by the store's last rows gets a token as well; the call that follows
  // then finds no rows and ends the paging.
  if (static_cast<int64_t>(rowTimes.size()) == dataPointsLimitPerPage_) {
    page.Next = NextPageToken(rowTimes, params.Start, params.Offset);
  }
  return {std::move(page), {}};
}

}  // namespace peldor::dwixgen::peldor::impl
