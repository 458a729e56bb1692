// The resource filters of the query APIs: a text "type.<T>[.<scheme>]=<id>" names one resource
// (type.VM=vm-1, type.VM.moid=vm-1). Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dwix/common/dwix_error.h"
#include "pcommon/rsrc_id.h"

namespace peldor::dwix::util {

// One filter text as a resource id. Exactly one "=" with a non-empty id after it (the id may hold
// dots); before it "type", a non-empty resource type and optionally a scheme, joined by "." (an
// empty scheme means none). The type is taken as given. Anything else gives INVALID_ARGUMENT
// "com.tuvora.peldor.filter_invalid_resource".
std::variant<pcommon::RsrcId, common::DwixError> parseResourceFilter(std::string_view filter);

// Every filter of `filters` in order; the first malformed one ends it with its error. Two filters
// naming the same type, id and scheme give INVALID_ARGUMENT
// "com.tuvora.peldor.filter_duplicate_resource_ids".
std::variant<std::vector<pcommon::RsrcId>, common::DwixError> ParseResourcesFilter(
    const std::vector<std::string>& filters);

}  // namespace peldor::dwix::util
