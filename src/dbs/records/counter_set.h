// The counter-set record of the core database: a stored list of counters that an acquisition
// spec names by id instead of a single counter.
//
// The counters column holds the compact JSON array written by counterSetCountersJSON; the
// column is the table's unique key, so equal lists always give byte-equal texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/type_of.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/column_types.h"

namespace peldor::dbs {

struct CounterSet {
  DbID Id = 0;
  // Absent (stored as JSON null) differs from empty (stored as []).
  std::optional<std::vector<AcqSpecCidMid>> Counters{};
  std::string Memo{};

  // A new record with the same id and memo and its own copy of the counters.
  CounterSet DeepCopy() const { return *this; }

  friend bool operator==(const CounterSet&, const CounterSet&) = default;
};
PELDOR_RECORD(CounterSet, "dbs", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(Counters, R"(json:"counters")"), PELDOR_FIELD(Memo, R"(json:"memo")"))

// The stored text of the counters column; a failure is logged at panic level ("Json Marshal
// error: cntrset.Counters") and base::Panic is thrown.
std::string counterSetCountersJSON(const std::optional<std::vector<AcqSpecCidMid>>& counters);
// Decodes the stored text; a failure is logged at panic level ("Json Unmarshal error:
// cntrset.Counters") and base::Panic is thrown.
std::optional<std::vector<AcqSpecCidMid>> counterSetCountersFromJSON(std::string_view text);

}  // namespace peldor::dbs
