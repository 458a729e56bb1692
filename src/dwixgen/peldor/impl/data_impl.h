// The data-point query service: one page of stored samples per call, chosen by the caller's
// filter, with the token of the next page when the page is full.
//
// Paging counts store rows: a row whose counter edition has no counter metadata is dropped from
// the page but still counts towards its size and towards the next page's offset, so a page
// shortened by dropped rows still has a next page and no row is read twice. A page's `next` is
// "<ts>_<n>": the next page begins at the second ts and skips its first n rows.
//
// Threads: holds nothing mutable; calls may run at once.
#pragma once

#include <memory>
#include <optional>

#include "dwixgen/peldor/data.h"
#include "dwixgen/peldor/impl/store_reader.h"

namespace peldor::dwixgen::peldor::impl {

// The rows a page holds.
inline constexpr int kDataPointsLimitPerPage = 5200;

class DataImpl final : public DataProvider, StoreReader {
 public:
  explicit DataImpl(std::shared_ptr<const dwix::common::Repository> repo,
                    int dataPointsLimitPerPage = kDataPointsLimitPerPage)
      : StoreReader(std::move(repo)), dataPointsLimitPerPage_(dataPointsLimitPerPage) {}

  // Refusals (each INVALID_ARGUMENT): a malformed filter (dwix::util::ParseDataFilterParams),
  // "com.tuvora.peldor.data_points_invalid_counter_filter" when no counter metadata matches,
  // "com.tuvora.peldor.data_points_invalid_resource_filter" when no resource address does.
  // A store failure, also a store that cannot read samples (cache-only), is ERROR
  // "com.tuvora.peldor.data_points_query_failed". Every failure answers an empty page.
  base::Result<DataDataPointsResult> QueryDataPoints(
      const std::optional<DataFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  int dataPointsLimitPerPage_;
};

}  // namespace peldor::dwixgen::peldor::impl
