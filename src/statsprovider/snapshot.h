// The values of an execute result: one Snapshot per addressed resource, each holding the
// CounterValues sampled for it. Plain values; the time-series ingestion reads Chandle and Value.
#pragma once

#include <cstdint>
#include <vector>

#include "base/reflect/type_of.h"
#include "statsprovider/resource_addr.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

// One sampled value. Chandle is the counter handle the query gave the instance (the service's
// stored id of the counter edition), echoed back by the provider.
struct CounterValue {
  std::int64_t Chandle = 0;
  double Value = 0;
  statsprovider::CID CID;
};
PELDOR_RECORD(CounterValue, "statsprovider", PELDOR_FIELD(Chandle, R"(json:"chandle,omitempty")"),
              PELDOR_FIELD(Value, R"(json:"value")"), PELDOR_FIELD(CID, R"(json:"cid,omitempty")"))

// One resource's values.
struct Snapshot {
  ResourceAddr Resource;
  std::vector<CounterValue> Values;
};
PELDOR_RECORD(Snapshot, "statsprovider", PELDOR_FIELD(Resource, R"(json:"resource_ids")"),
              PELDOR_FIELD(Values, R"(json:"values")"))

// The number of values over all snapshots; 0 for none.
int SnapshotsNumValues(const std::vector<Snapshot>& snapshots);

}  // namespace peldor::statsprovider
