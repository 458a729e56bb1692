/*
 * Keeps three structures in step under one lock: the records, a row id index that points into
 * them, and the set of temporarily unavailable ids. Records enter through addLocked and leave
 * through eraseLocked, which both need the write lock already held. updateLocked takes that lock
 * itself, so calling it with the lock held would deadlock.
 */
#include "ppm/provider_view.h"

#include <mutex>
#include <utility>

namespace peldor::ppm {

void providerView::add(const Provider& p) {
  std::unique_lock lock(mux_);
  addLocked(p);
}

void providerView::addList(const std::vector<Provider>& list) {
  std::unique_lock lock(mux_);
  for (const Provider& p : list) addLocked(p);
}

void providerView::addLocked(const Provider& p) {
  auto old = view_.find(p.RsrcID);
  // Erasing first drops the old row id and any unavailable mark. If a host stored under row 101 is
  // added again with row 105, 101 no longer finds it.
  if (old != view_.end()) eraseLocked(old);
  Provider& entry = view_[p.RsrcID] = p;
  // The passed copy may carry an old time, which must not survive on a record that enters as
  // available.
  entry.becameTemporarilyUnavailableAt = {};
  // An unordered_map keeps its elements in place when it rehashes, so this pointer holds until the
  // record is erased.
  dbidIdx_[entry.Dbid] = &entry;
}

bool providerView::isMember(const pcommon::RsrcId& id) const {
  std::shared_lock lock(mux_);
  return view_.contains(id);
}

std::optional<Provider> providerView::get(const pcommon::RsrcId& id) const {
  std::shared_lock lock(mux_);
  auto it = view_.find(id);
  if (it == view_.end()) return std::nullopt;
  return it->second;
}

std::optional<Provider> providerView::getByDbID(dbs::DbID dbid) const {
  std::shared_lock lock(mux_);
  auto it = dbidIdx_.find(dbid);
  if (it == dbidIdx_.end()) return std::nullopt;
  return *it->second;
}

bool providerView::isAvailable(const pcommon::RsrcId& id) const {
  std::shared_lock lock(mux_);
  return view_.contains(id) && !temporarilyUnavailableSet_.contains(id);
}

std::size_t providerView::size() const {
  std::shared_lock lock(mux_);
  return view_.size();
}

std::size_t providerView::temporarilyUnavailableCount() const {
  std::shared_lock lock(mux_);
  return temporarilyUnavailableSet_.size();
}

// `pred` runs with the lock held, so it must not call back into the view.
std::vector<Provider> providerView::filter(const std::function<bool(const Provider&)>& pred) const {
  std::vector<Provider> out;
  std::shared_lock lock(mux_);
  for (const auto& [id, p] : view_) {
    if (pred(p)) out.push_back(p);
  }
  return out;
}

std::vector<Provider> providerView::removeIfNotInList(const std::vector<Provider>& keep) {
  pcommon::RsrcIdSet kept;
  for (const Provider& p : keep) kept.insert(p.RsrcID);
  // filter takes the lock itself, so it has to finish before the write lock is taken below.
  std::vector<Provider> selected =
      filter([&kept](const Provider& p) { return !kept.contains(p.RsrcID); });
  std::vector<Provider> removed;
  std::unique_lock lock(mux_);
  for (const Provider& p : selected) {
    // The lock was free between selecting and erasing, so a selected record may be gone by now.
    // Looking it up again skips it and returns the rest in their current state.
    auto it = view_.find(p.RsrcID);
    if (it != view_.end()) removed.push_back(eraseLocked(it));
  }
  return removed;
}

std::optional<Provider> providerView::remove(const pcommon::RsrcId& id) {
  std::unique_lock lock(mux_);
  auto it = view_.find(id);
  if (it == view_.end()) return std::nullopt;
  return eraseLocked(it);
}

// Moves the record out before erasing it, because the id and row id are still needed to clear the
// other two structures. The iterator is invalid afterwards.
Provider providerView::eraseLocked(byRsrcId::iterator it) {
  Provider p = std::move(it->second);
  auto idx = dbidIdx_.find(p.Dbid);
  // If two records carry the same row id, the index points to the one added last. Erasing the
  // other must leave that entry alone.
  if (idx != dbidIdx_.end() && idx->second == &it->second) dbidIdx_.erase(idx);
  temporarilyUnavailableSet_.erase(p.RsrcID);
  view_.erase(it);
  return p;
}

availabilityChange providerView::setIsAvailable(bool available, const pcommon::RsrcId& id) {
  std::unique_lock lock(mux_);
  auto it = view_.find(id);
  if (it == view_.end()) return {};
  Provider& p = it->second;
  const bool wasAvailable = !temporarilyUnavailableSet_.contains(id);
  // The time and the set change together, since the expiry takes ids from the set and their age
  // from the record. A call that changes nothing skips both branches.
  if (wasAvailable && !available) {
    p.becameTemporarilyUnavailableAt = clock_.Now();
    temporarilyUnavailableSet_.insert(id);
  } else if (!wasAvailable && available) {
    p.becameTemporarilyUnavailableAt = {};
    temporarilyUnavailableSet_.erase(id);
  }
  return {wasAvailable, p};
}

// `change` must leave RsrcID and Dbid as they are, because the map key and the index are not
// updated with it.
bool providerView::updateLocked(const pcommon::RsrcId& id,
                                const std::function<void(Provider&)>& change) {
  std::unique_lock lock(mux_);
  auto it = view_.find(id);
  if (it == view_.end()) return false;
  change(it->second);
  return true;
}

bool providerView::updateAttributes(const pcommon::RsrcId& id,
                                    statsprovider::Attributes attributes) {
  return updateLocked(id, [&](Provider& p) { p.attributes = std::move(attributes); });
}

bool providerView::updateTrackingSn(const pcommon::RsrcId& id, int64_t sn) {
  return updateLocked(id, [sn](Provider& p) { p.trackingSn = sn; });
}

bool providerView::updateLastCounterRefresh(const pcommon::RsrcId& id, base::Time t) {
  return updateLocked(id, [t](Provider& p) { p.lastCounterRefresh = t; });
}

std::vector<Provider> providerView::transitionTemporarilyUnavailable2Unavailable() {
  std::vector<Provider> removed;
  std::unique_lock lock(mux_);
  const base::Time cutOff = clock_.Now() - temporarilyUnavailable2UnavailableAfter;
  std::vector<pcommon::RsrcId> expired;
  for (const pcommon::RsrcId& id : temporarilyUnavailableSet_) {
    auto it = view_.find(id);
    // The comparison is strict: a provider marked at 0 s stays at 600 s and goes at 601 s.
    if (it != view_.end() && it->second.becameTemporarilyUnavailableAt < cutOff) {
      expired.push_back(id);
    }
  }
  // Erased in a second pass because eraseLocked also removes the id from the set that the loop
  // above walks.
  for (const pcommon::RsrcId& id : expired) removed.push_back(eraseLocked(view_.find(id)));
  return removed;
}

}  // namespace peldor::ppm
