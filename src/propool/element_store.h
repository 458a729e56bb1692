// The pool's stored provider objects: one list per provider, newest last, and the running
// count of all of them. Every member is safe from any thread: one mutex guards the lists for
// the few steps of each operation (never across a provider call); the count is also kept in an
// atomic so that gauges and the admission policy read it without taking the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/clock/clock.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/interface.h"

namespace peldor::propool {

// One provider object as the pool keeps it. Shared between the pool and the calls running on
// it; only lastCheckedIn changes after it is made.
struct poolElement {
  poolElement(std::shared_ptr<statsprovider::Interface> provider, bool pooled, base::Time made)
      : obj(std::move(provider)),
        isNetworkLayerPooled(pooled),
        createdAt(made),
        lastCheckedIn_(made.time_since_epoch().count()) {}

  base::Time lastCheckedIn() const {
    return base::Time(base::Duration(lastCheckedIn_.load(std::memory_order_relaxed)));
  }
  void setLastCheckedIn(base::Time t) {
    lastCheckedIn_.store(t.time_since_epoch().count(), std::memory_order_relaxed);
  }

  const std::shared_ptr<statsprovider::Interface> obj;
  // The object's own answer when it was made: it may serve several calls at once.
  const bool isNetworkLayerPooled;
  // The element's identity inside its list.
  const base::Time createdAt;

 private:
  std::atomic<base::Duration::rep> lastCheckedIn_;
};

using elementPtr = std::shared_ptr<poolElement>;

class elementStore {
 public:
  // The newest element of `rid`'s list, or null. An exclusive element leaves the list; a
  // shared one stays.
  elementPtr checkOut(const pcommon::RsrcId& rid);
  // Appends `e` to `rid`'s list.
  void append(const pcommon::RsrcId& rid, elementPtr e);
  // Removes the first element of `rid`'s list made at `createdAt`, putting the list's last
  // element in its place; a list left empty goes.
  void removeByCreatedAt(const pcommon::RsrcId& rid, base::Time createdAt);
  // Drops every element returned last at or before `threshold`, keeping the others in their
  // order, and every list left empty. Answers how many were dropped.
  int64_t removeIdle(base::Time threshold);

  // The number of stored elements (n).
  int64_t count() const { return n_.load(std::memory_order_relaxed); }
  // The total length of the lists, counted under the mutex.
  int64_t countListed() const;

 private:
  mutable std::mutex mux_;
  std::unordered_map<pcommon::RsrcId, std::vector<elementPtr>, pcommon::RsrcIdHash> pmap_;
  // Changed only under mux_.
  std::atomic<int64_t> n_{0};
};

}  // namespace peldor::propool
