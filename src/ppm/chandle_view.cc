/*
 * Keeps a hash map from handle to counter id and metadata id behind a shared mutex. Look-ups and
 * size share the lock; the two bulk writers hold it exclusively for a whole batch, so a reader
 * never sees half of one.
 */
#include "ppm/chandle_view.h"

#include <mutex>

namespace peldor::ppm {

CidMidFromChandle chandleCounterView::GetCidMidFromChandle(int64_t chandle) {
  std::shared_lock lock(rwlock_);
  auto it = chandleMap_.find(chandle);
  // An unknown handle gives a value-initialised result, without the true that marks a hit.
  if (it == chandleMap_.end()) return {};
  return {it->second.cid, it->second.mid, true};
}

// A handle already present keeps its old ids, since emplace does not overwrite.
void chandleCounterView::addAll(const std::map<dbs::DbID, dbs::CidMid>* entries) {
  if (entries == nullptr) return;
  std::unique_lock lock(rwlock_);
  for (const auto& [handle, cm] : *entries)
    chandleMap_.emplace(handle, counterMetadata{cm.CID, cm.MID});
}

void chandleCounterView::upsert(const std::map<dbs::DbID, dbs::CidMid>* entries) {
  if (entries == nullptr) return;
  std::unique_lock lock(rwlock_);
  for (const auto& [handle, cm] : *entries) chandleMap_[handle] = counterMetadata{cm.CID, cm.MID};
}

std::size_t chandleCounterView::size() const {
  std::shared_lock lock(rwlock_);
  return chandleMap_.size();
}

}  // namespace peldor::ppm
