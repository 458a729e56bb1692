// How a resource id in an acquisition spec is matched.
#pragma once

#include <string>
#include <string_view>

namespace peldor::pcommon {

// "" or "EQUAL": the resource the id names; "ALL": every resource of the named type under the
// spec's provider (for example all virtual machines of a host). Other values pass through as
// text and are refused by IsSupportedQueryPredicate.
using QueryPredicate = std::string;

inline constexpr std::string_view QueryPredicateEqual = "EQUAL";
inline constexpr std::string_view QueryPredicateAll = "ALL";

// True for "", "EQUAL" and "ALL" (case-sensitive).
bool IsSupportedQueryPredicate(std::string_view qp);

}  // namespace peldor::pcommon
