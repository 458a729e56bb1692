// What storing a provider's counter list came to, counter by counter, and the counter handles
// (metadata row ids) of the editions stored for it.
//
// upsertCounterByCounter stores a list the way a store of one counter at a time does: each
// counter alone, then the handles of its counter id and metric read back. Stores without a way
// of their own to store a whole list use it.
//
// Plain values owned by the caller.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "dbs/records/column_types.h"
#include "dbs/records/counter.h"
#include "statsprovider/catalogue.h"

namespace peldor::dbs {

struct UpsertedCounter {
  // The counter's row id; 0 when it was not stored.
  DbID Id = 0;
  // Why it was not stored.
  base::Error Err;
  // It was stored, but its handles could not be read back.
  base::Error HandlesErr;
};

struct UpsertedCounters {
  // One per counter of the list, in its order.
  std::vector<UpsertedCounter> Counters;
  // Metadata row id to counter id and edition id, for the editions of the stored counters.
  std::map<DbID, CidMid> Handles;
};

template <class Store>
UpsertedCounters upsertCounterByCounter(Store& store, DbID pid,
                                        std::span<const statsprovider::StatsCounter> counters) {
  UpsertedCounters out;
  out.Counters.resize(counters.size());
  for (std::size_t i = 0; i < counters.size(); ++i) {
    const statsprovider::StatsCounter& counter = counters[i];
    UpsertedCounter& result = out.Counters[i];
    auto [id, err] = store.UpsertStatsCounter(pid, counter, {});
    result.Id = err ? 0 : id;
    result.Err = err;
    if (err) continue;
    auto [handles, readErr] = store.SelectCidMids(counter.Cid.str(), counter.Metric, {});
    result.HandlesErr = readErr;
    if (readErr) continue;
    for (auto& [handle, cidMid] : handles) out.Handles.insert_or_assign(handle, std::move(cidMid));
  }
  return out;
}

}  // namespace peldor::dbs
