/*
 * Converts a counter set's list to its stored JSON and back, with one label so that a panic record
 * names the same column either way.
 */
#include "dbs/records/counter_set.h"

#include "dbs/records/json_or_panic.h"

namespace peldor::dbs {

std::string counterSetCountersJSON(const std::optional<std::vector<AcqSpecCidMid>>& counters) {
  return marshalOrPanic(counters, "cntrset.Counters");
}

std::optional<std::vector<AcqSpecCidMid>> counterSetCountersFromJSON(std::string_view text) {
  return unmarshalOrPanic<std::optional<std::vector<AcqSpecCidMid>>>(text, "cntrset.Counters");
}

}  // namespace peldor::dbs
