/*
 * Checks a data-point filter and builds the query parameters from it. The parameters begin as an
 * unbounded window and are filled in step by step, and the first failing check returns its error
 * in their place, so a partly filled query never reaches the caller. The page token is read last
 * because it adjusts the Start that the window check has already accepted.
 */
#include "dwix/util/data_filter.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/gofmt/strconv.h"
#include "base/strings/strings.h"
#include "dwix/util/logger.h"
#include "dwix/util/resources_filter.h"
#include "plogger/field.h"

namespace peldor::dwix::util {
namespace {

constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

bool HasDuplicate(const std::vector<std::string>& texts) {
  // The views point into `texts`, which outlives the set, so no string is copied.
  std::set<std::string_view> seen;
  for (const std::string& t : texts) {
    if (!seen.insert(t).second) return true;
  }
  return false;
}

// A token part: a decimal number above 0.
std::optional<int64_t> PositiveNumber(std::string_view text) {
  // Text beyond the 64-bit range, such as "9223372036854775808", comes back as an error and is
  // refused like any other non-number.
  auto [n, err] = base::gofmt::ParseInt(text, 10, 64);
  if (err || n <= 0) return std::nullopt;
  return n;
}

}  // namespace

base::Result<DataPointsNextToken> parseDataPointsNextToken(std::string_view token) {
  // Empty parts are kept: "1_" splits into "1" and "" and fails later as an invalid offset, while
  // "5" fails on the count.
  std::vector<std::string_view> parts = base::strings::Split(token, "_");
  if (parts.size() != 2) return {{}, base::Error::New("unexpected no of arguments in token")};
  std::optional<int64_t> ts = PositiveNumber(parts[0]);
  if (!ts) return {{}, base::Error::New("invalid timestamp")};
  std::optional<int64_t> offset = PositiveNumber(parts[1]);
  if (!offset) return {{}, base::Error::New("invalid offset")};
  return {{*ts, *offset}, {}};
}

std::variant<apicommon::HandleDataFilterParams, common::DwixError> ParseDataFilterParams(
    const std::optional<dwixgen::peldor::DataFilterSpec>& filter) {
  apicommon::HandleDataFilterParams params;
  params.Start = 0;
  params.End = kNoEnd;
  if (!filter) return params;

  // A named empty list gives the reference below something to bind to that lives until the return.
  const std::vector<std::string> noTexts;
  const std::vector<std::string>& types = filter->Types ? *filter->Types : noTexts;
  if (HasDuplicate(types)) {
    return common::InvalidArgument("com.tuvora.peldor.filter_duplicate_types");
  }

  params.Start = filter->Start.value_or(0);
  if (filter->End && *filter->End != 0) params.End = *filter->End;
  // Equal bounds are refused as well: 10 to 10 fails, 0 to 1 passes, and an End of -1 without a
  // Start fails because 0 >= -1.
  if (params.Start >= params.End) {
    return common::InvalidArgument("com.tuvora.peldor.data_points_invalid_time");
  }

  const std::string order = filter->Order.value_or("");
  if (!order.empty() && order != "true" && order != "false") {
    return common::InvalidArgument("com.tuvora.peldor.data_points_invalid_order");
  }
  params.Ordered = order == "true";

  // An empty list counts as no restriction and is not handed to the parser.
  if (filter->Resources && !filter->Resources->empty()) {
    auto parsed = ParseResourcesFilter(*filter->Resources);
    if (auto* failure = std::get_if<common::DwixError>(&parsed)) return std::move(*failure);
    params.Resources = std::move(std::get<std::vector<pcommon::RsrcId>>(parsed));
  }

  if (filter->Page) {
    auto [token, err] = parseDataPointsNextToken(*filter->Page);
    if (err) {
      Loggers().Logger().Error("parseDataPointsNextToken failed", plogger::Err(err),
                               plogger::String("page", *filter->Page));
      return common::InvalidArgument("com.tuvora.peldor.data_points_invalid_page",
                                     common::MessageArgs{{"page", *filter->Page}});
    }
    params.Start = std::max(params.Start, token.ts);
    params.Offset = token.offset;
  }

  params.Cid = filter->Cid.value_or("");
  params.Metric = filter->Metric.value_or("");
  params.Types = types;
  return params;
}

}  // namespace peldor::dwix::util
