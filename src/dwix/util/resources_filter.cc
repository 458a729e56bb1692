/*
 * Turns filter texts into resource ids by splitting first at "=" and then at ".". The list form
 * runs the single parser on each text and reports a duplicate only after the loop, so a malformed
 * filter anywhere wins over an earlier duplicate.
 */
#include "dwix/util/resources_filter.h"

#include <set>
#include <string>
#include <utility>

#include "base/strings/strings.h"

namespace peldor::dwix::util {

namespace {

common::DwixError InvalidResource() {
  return common::InvalidArgument("com.tuvora.peldor.filter_invalid_resource");
}

}  // namespace

std::variant<pcommon::RsrcId, common::DwixError> parseResourceFilter(std::string_view filter) {
  std::vector<std::string_view> sides = base::strings::Split(filter, "=");
  // The count is tested first, as a text without "=" has no sides[1]. "type.VM=a=b" gives three
  // sides and is refused.
  if (sides.size() != 2 || sides[1].empty()) return InvalidResource();
  std::vector<std::string_view> words = base::strings::Split(sides[0], ".");
  if (words.size() < 2 || words.size() > 3 || words[0] != "type" || words[1].empty()) {
    return InvalidResource();
  }
  std::string scheme = words.size() == 3 ? std::string(words[2]) : std::string();
  return pcommon::GetRsrcId(pcommon::RsrcType(words[1]), std::string(sides[1]), std::move(scheme));
}

std::variant<std::vector<pcommon::RsrcId>, common::DwixError> ParseResourcesFilter(
    const std::vector<std::string>& filters) {
  std::vector<pcommon::RsrcId> ids;
  ids.reserve(filters.size());
  std::set<pcommon::RsrcId> seen;
  bool duplicate = false;
  for (const std::string& filter : filters) {
    auto parsed = parseResourceFilter(filter);
    if (auto* failure = std::get_if<common::DwixError>(&parsed)) return std::move(*failure);
    pcommon::RsrcId& id = std::get<pcommon::RsrcId>(parsed);
    // The set takes its copy before the next line moves id away; swapping the two would compare
    // moved-from ids.
    if (!seen.insert(id).second) duplicate = true;
    ids.push_back(std::move(id));
  }
  if (duplicate) return common::InvalidArgument("com.tuvora.peldor.filter_duplicate_resource_ids");
  return ids;
}

}  // namespace peldor::dwix::util
