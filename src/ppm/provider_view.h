// The in-memory view of the providers: every provider by resource id and by row id, and the set
// of those that are temporarily unavailable. A provider in the view but not in the set is
// available; one absent from the view has no availability. A record's
// becameTemporarilyUnavailableAt is set exactly while its id is in the set.
//
// Every operation takes the view's own reader-writer lock and returns copies, so callers never
// hold a record the view still changes; the copies share the host record. Safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "base/clock/clock.h"
#include "ppm/ppm.h"

namespace peldor::ppm {

// Providers temporarily unavailable for longer than this leave the view, whatever the periods.
inline constexpr base::Duration temporarilyUnavailable2UnavailableAfter = std::chrono::seconds(600);

// What setIsAvailable found and left.
struct availabilityChange {
  // The availability before the call; none when the provider is absent.
  std::optional<bool> before;
  // The record after the call.
  Provider after;
};

class providerView {
 public:
  // `clock` stamps the temporarily unavailable marks; it must outlive the view.
  explicit providerView(base::Clock& clock) : clock_(clock) {}

  // The records enter as available.
  void add(const Provider& p);
  void addList(const std::vector<Provider>& list);

  bool isMember(const pcommon::RsrcId& id) const;
  std::optional<Provider> get(const pcommon::RsrcId& id) const;
  std::optional<Provider> getByDbID(dbs::DbID dbid) const;
  bool isAvailable(const pcommon::RsrcId& id) const;
  std::size_t size() const;
  std::size_t temporarilyUnavailableCount() const;
  // Copies of the records for which `pred` holds.
  std::vector<Provider> filter(const std::function<bool(const Provider&)>& pred) const;

  // Deletes every record whose id none of `keep` has; returns the deleted copies.
  std::vector<Provider> removeIfNotInList(const std::vector<Provider>& keep);
  std::optional<Provider> remove(const pcommon::RsrcId& id);
  // Marks the provider available (true) or temporarily unavailable (false). Marking unavailable
  // a provider that already is keeps the first time.
  availabilityChange setIsAvailable(bool available, const pcommon::RsrcId& id);
  // False when the provider is absent.
  bool updateAttributes(const pcommon::RsrcId& id, statsprovider::Attributes attributes);
  bool updateTrackingSn(const pcommon::RsrcId& id, int64_t sn);
  bool updateLastCounterRefresh(const pcommon::RsrcId& id, base::Time t);
  // Deletes every provider temporarily unavailable since before now minus 600 seconds; returns
  // the deleted copies.
  std::vector<Provider> transitionTemporarilyUnavailable2Unavailable();

 private:
  using byRsrcId = std::unordered_map<pcommon::RsrcId, Provider, pcommon::RsrcIdHash>;

  // Under the write lock.
  void addLocked(const Provider& p);
  Provider eraseLocked(byRsrcId::iterator it);
  bool updateLocked(const pcommon::RsrcId& id, const std::function<void(Provider&)>& change);

  base::Clock& clock_;
  mutable std::shared_mutex mux_;
  byRsrcId view_;
  // Points into view_, whose records stay where they are until erased.
  std::unordered_map<dbs::DbID, Provider*> dbidIdx_;
  pcommon::RsrcIdSet temporarilyUnavailableSet_;
};

}  // namespace peldor::ppm
