// The schema scripts of the cache's three in-memory databases, each run once on the empty
// database when it is opened. Every id sequence starts at 100, so the first generated id is 101
// and 0 never names a row.
#pragma once

#include <string_view>

namespace peldor::cache {

extern const std::string_view kCoreSchema;
extern const std::string_view kStateSchema;
extern const std::string_view kTsSchema;

}  // namespace peldor::cache
