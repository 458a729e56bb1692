// Row ids in their API form: acquisition-spec, counter-set and endpoint ids travel as the decimal
// text of the row id, and the row id 0 (none) as the empty text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace peldor::dwix::common {

// One text per row id, in the same order.
std::vector<std::string> DbIDsToModelIDs(std::span<const int64_t> ids);

}  // namespace peldor::dwix::common
