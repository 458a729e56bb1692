/*
 * Keeps the records of known addresses under a text key built from their ids. A lookup that misses
 * hands back the key it built, so that the caller can fetch or create the row and then insert the
 * record under that key without building it again. Records are shared pointers, so one that was
 * found stays usable after its entry is removed.
 */
#include "dbs/tsdb_rsrc_addr_cache.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "dbs/latest_gauge_source.h"
#include "dbs/sttdb_telemetry.h"

namespace peldor::dbs {

// Sorts pointers, which leaves the address unchanged and copies no texts while sorting. Only Key
// is compared, so ids with equal keys would have no fixed order and one address could get two
// keys.
std::string mapKey(const statsprovider::ResourceAddr& spRsrcAddr) {
  std::vector<const statsprovider::ResourceID*> ids;
  ids.reserve(spRsrcAddr.size());
  for (const statsprovider::ResourceID& id : spRsrcAddr) ids.push_back(&id);
  std::sort(ids.begin(), ids.end(), [](const auto* a, const auto* b) { return a->Key < b->Key; });
  std::string key;
  for (const statsprovider::ResourceID* id : ids) {
    key += '<';
    key += id->Key;
    key += '|';
    key += id->Type.str();
    key += '|';
    key += id->Scheme;
    key += '|';
    key += id->IDValue;
    key += '>';
  }
  return key;
}

simpleCacheOfRsrcAddrs::simpleCacheOfRsrcAddrs(int maxItems)
    : maxItems_(maxItems == 0 ? kDefaultMaxItemsCacheRsrcAddr : maxItems) {}

simpleCacheOfRsrcAddrs::getResult simpleCacheOfRsrcAddrs::get(
    const statsprovider::ResourceAddr& spRsrcAddr) {
  std::string key = mapKey(spRsrcAddr);
  // The key is built before locking to keep the lock short. The pointer is copied under the lock,
  // since another task may erase the entry right after the release.
  mux_.RLock();
  auto it = cache_.find(key);
  std::shared_ptr<raInfo> found = it == cache_.end() ? nullptr : it->second;
  mux_.RUnlock();
  if (found) {
    teleAdd(cntCacheHits);
    return {std::move(found), {}};
  }
  teleAdd(cntCacheMisses);
  return {nullptr, std::move(key)};
}

void simpleCacheOfRsrcAddrs::insert(const std::string& key, std::shared_ptr<raInfo> rainfo) {
  mux_.Lock();
  // The emptying and the store happen under one write lock, so no reader sees the map between
  // them.
  if (static_cast<int64_t>(cache_.size()) >= maxItems_) {
    cache_.clear();
    teleAdd(cntCacheResets);
  }
  cache_[key] = std::move(rainfo);
  mux_.Unlock();
}

std::string simpleCacheOfRsrcAddrs::delete_(const statsprovider::ResourceAddr& spRsrcAddr) {
  std::string key = mapKey(spRsrcAddr);
  mux_.Lock();
  cache_.erase(key);
  mux_.Unlock();
  return key;
}

int64_t simpleCacheOfRsrcAddrs::deleteGhosts(int64_t endExSec0) {
  int64_t removed = 0;
  mux_.Lock();
  for (auto it = cache_.begin(); it != cache_.end();) {
    // An end equal to endExSec0 goes too: with 7200, an entry ending at 7200 is removed and one at
    // 7201 stays. erase returns the next entry, so only the other branch advances.
    if (it->second->endExSec.load() <= endExSec0) {
      it = cache_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  mux_.Unlock();
  return removed;
}

double simpleCacheOfRsrcAddrs::num() {
  mux_.RLock();
  const double n = static_cast<double>(cache_.size());
  mux_.RUnlock();
  return n;
}

double simpleCacheOfRsrcAddrs::size() { return num(); }

std::shared_ptr<simpleCacheOfRsrcAddrs> newSimpleCacheRsrcAddr(int maxItems) {
  // Initialised once, by the first call, so the gauges are registered a single time and later
  // calls only publish their cache. The source is never deleted, which keeps it valid for gauge
  // reads until the process ends.
  static latestGaugeSource<simpleCacheOfRsrcAddrs>* const source = [] {
    auto* s = new latestGaugeSource<simpleCacheOfRsrcAddrs>();
    s->registerGauge("tsdb.ra-cache.num", [](simpleCacheOfRsrcAddrs& c) { return c.num(); });
    s->registerGauge("tsdb.ra-cache.size", [](simpleCacheOfRsrcAddrs& c) { return c.size(); });
    s->registerGauge("tsdb.ra-cache.hits",
                     [](simpleCacheOfRsrcAddrs& c) { return gaugeValue(c.cntCacheHits); });
    s->registerGauge("tsdb.ra-cache.misses",
                     [](simpleCacheOfRsrcAddrs& c) { return gaugeValue(c.cntCacheMisses); });
    s->registerGauge("tsdb.ra-cache.resets",
                     [](simpleCacheOfRsrcAddrs& c) { return gaugeValue(c.cntCacheResets); });
    return s;
  }();
  auto cache = std::make_shared<simpleCacheOfRsrcAddrs>(maxItems);
  source->publish(cache);
  return cache;
}

}  // namespace peldor::dbs
