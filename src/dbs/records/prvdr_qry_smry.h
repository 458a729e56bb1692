// A provider query summary of the state store: one query the query controller created in a
// provider. The interval is in whole seconds; the hash is kept as the bytes given. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "dbs/records/column_types.h"

namespace peldor::dbs {

struct PrvdrQrySmry {
  DbID Id = 0;
  DbID ProviderId = 0;
  std::string QueryId{};
  int64_t IntervalSecs = 0;
  Bytes Hash{};  // the CRC-32 of the query's canonical text, least significant byte first
  // Absent differs from empty for callers; the table stores an absent list as an empty one.
  std::optional<std::vector<int64_t>> AcqSpecIds{};

  friend bool operator==(const PrvdrQrySmry&, const PrvdrQrySmry&) = default;
};
PELDOR_RECORD(PrvdrQrySmry, "dbs", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(ProviderId, R"(json:"pid")"), PELDOR_FIELD(QueryId, R"(json:"qid")"),
              PELDOR_FIELD(IntervalSecs, R"(json:"interval")"),
              PELDOR_FIELD(Hash, R"(json:"hash")"),
              PELDOR_FIELD(AcqSpecIds, R"(json:"acqspec-ids")"))

}  // namespace peldor::dbs
