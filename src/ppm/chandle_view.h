// The counter-handle view: each counter handle (the row id of a counter-metadata edition in the
// state store) with the counter id and metadata id it stands for. The stats controller resolves
// every result through it, so look-ups take only the read lock. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <unordered_map>

#include "dbs/records/counter.h"
#include "ppm/ppm.h"

namespace peldor::ppm {

class chandleCounterView final : public CounterMetadata {
 public:
  CidMidFromChandle GetCidMidFromChandle(int64_t chandle) override;

  // Inserts every entry; none given does nothing.
  void addAll(const std::map<dbs::DbID, dbs::CidMid>* entries);
  // Overwrites present handles and inserts absent ones; none given does nothing.
  void upsert(const std::map<dbs::DbID, dbs::CidMid>* entries);
  std::size_t size() const;

 private:
  struct counterMetadata {
    statsprovider::CID cid;
    int64_t mid = 0;
  };

  mutable std::shared_mutex rwlock_;
  std::unordered_map<int64_t, counterMetadata> chandleMap_;
};

}  // namespace peldor::ppm
