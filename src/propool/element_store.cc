#include "propool/element_store.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace peldor::propool {

elementPtr elementStore::checkOut(const pcommon::RsrcId& rid) {
  std::lock_guard lock(mux_);
  auto it = pmap_.find(rid);
  if (it == pmap_.end() || it->second.empty()) return nullptr;
  std::vector<elementPtr>& list = it->second;
  if (list.back()->isNetworkLayerPooled) return list.back();
  // The emptied list stays: its capacity serves the object's return.
  elementPtr e = std::move(list.back());
  list.pop_back();
  n_.fetch_sub(1, std::memory_order_relaxed);
  return e;
}

void elementStore::append(const pcommon::RsrcId& rid, elementPtr e) {
  std::lock_guard lock(mux_);
  pmap_[rid].push_back(std::move(e));
  n_.fetch_add(1, std::memory_order_relaxed);
}

void elementStore::removeByCreatedAt(const pcommon::RsrcId& rid, base::Time createdAt) {
  elementPtr removed;  // released after the lock: the pool's may be the last reference
  std::lock_guard lock(mux_);
  auto it = pmap_.find(rid);
  if (it == pmap_.end()) return;
  std::vector<elementPtr>& list = it->second;
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const elementPtr& e) { return e->createdAt == createdAt; });
  if (found == list.end()) return;
  n_.fetch_sub(1, std::memory_order_relaxed);
  removed = std::move(*found);
  if (list.size() == 1) {
    pmap_.erase(it);
    return;
  }
  *found = std::move(list.back());
  list.pop_back();
}

int64_t elementStore::removeIdle(base::Time threshold) {
  // Released after the lock: the pool's may be the last references, and a provider object may
  // take its time to go.
  std::vector<elementPtr> removed;
  std::lock_guard lock(mux_);
  for (auto it = pmap_.begin(); it != pmap_.end();) {
    std::vector<elementPtr>& list = it->second;
    auto kept = list.begin();
    for (elementPtr& e : list) {
      if (e->lastCheckedIn() > threshold) {
        *kept++ = std::move(e);
      } else {
        removed.push_back(std::move(e));
      }
    }
    list.erase(kept, list.end());
    it = list.empty() ? pmap_.erase(it) : std::next(it);
  }
  const auto dropped = static_cast<int64_t>(removed.size());
  n_.fetch_sub(dropped, std::memory_order_relaxed);
  return dropped;
}

int64_t elementStore::countListed() const {
  std::lock_guard lock(mux_);
  int64_t listed = 0;
  for (const auto& [rid, list] : pmap_) listed += static_cast<int64_t>(list.size());
  return listed;
}

}  // namespace peldor::propool
