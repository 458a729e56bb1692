// The filter of a data-point query as the data-access layer reads it: the caller's time window,
// counters, resource types and resources checked and turned into HandleDataFilterParams, and the
// page token that continues a query where its previous page ended. Pure but for the log record
// of a malformed token; safe from any thread.
//
// A page token is "<ts>_<offset>", both decimal and above 0: the next page begins at the epoch
// second ts and skips the first offset rows the store holds from there on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "api_common/data_points.h"
#include "base/errors/error.h"
#include "dwix/common/dwix_error.h"
#include "dwixgen/peldor/data.h"

namespace peldor::dwix::util {

// The query of `filter`, Limit left 0 for the caller. No filter: everything from the first
// second on. Checked in this order, the first failure ending it, each an INVALID_ARGUMENT:
//   two equal "types"                        "com.tuvora.peldor.filter_duplicate_types"
//   start (unset: 0) not below end
//   (unset or 0: no bound)                   "com.tuvora.peldor.data_points_invalid_time"
//   order not unset, "", "true" or "false"   "com.tuvora.peldor.data_points_invalid_order"
//   a malformed or repeated resource         ParseResourcesFilter's error
//   a malformed page token (also "")         "com.tuvora.peldor.data_points_invalid_page" with
//                                            "page" = the given text, logged at error level
// A token moves Start to its second when that is later and sets Offset; a token past the end
// is no error, its page is empty.
std::variant<apicommon::HandleDataFilterParams, common::DwixError> ParseDataFilterParams(
    const std::optional<dwixgen::peldor::DataFilterSpec>& filter);

struct DataPointsNextToken {
  int64_t ts = 0;
  int64_t offset = 0;
};

// A page token's second and offset. Errors: "unexpected no of arguments in token" unless the
// text is two parts joined by one "_"; "invalid timestamp" or "invalid offset" for a part that
// is not a decimal 64-bit number above 0.
base::Result<DataPointsNextToken> parseDataPointsNextToken(std::string_view token);

}  // namespace peldor::dwix::util
