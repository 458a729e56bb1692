// The in-memory cache of resource addresses of the time-series store: address key -> what the
// store knows of the address's rsrc_addr row, so that a steady stream of samples for known
// resources costs no statement.
//
// The cache holds at most maxItems entries and is emptied whole when an insert finds it full; no
// single entry is ever evicted. Entries leave otherwise only by delete_ and deleteGhosts. It is
// never written to the database.
//
// Threads: every member is safe from any task. A read-write lock guards the map: get, num and
// size take the read lock; insert, delete_ and deleteGhosts the write lock. A caller may hold the
// read lock itself (rlock/runlock) to keep inserts out while it works; it must then call none of
// the members that take the write lock. A record is shared between the cache and the resolution
// that found it; its endExSec is read and written atomically.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/sync/rw_lock.h"
#include "dbs/dbpq/common.h"
#include "dbs/sttdb_telemetry.h"
#include "statsprovider/resource_addr.h"

namespace peldor::dbs {

// What the store knows of one rsrc_addr row.
struct raInfo {
  DbID dbid = 0;
  std::atomic<int64_t> endExSec{0};

  raInfo(DbID id, int64_t endEx) : dbid(id), endExSec(endEx) {}
};

// The key of an address: its ids in ascending byte order of Key, each as
// "<Key|Type|Scheme|IDValue>", concatenated. The order of the ids in the address does not
// matter (the keys of a valid address are distinct).
std::string mapKey(const statsprovider::ResourceAddr& spRsrcAddr);

// The capacity that maxItems 0 selects.
inline constexpr int kDefaultMaxItemsCacheRsrcAddr = 100000;

class simpleCacheOfRsrcAddrs {
 public:
  explicit simpleCacheOfRsrcAddrs(int maxItems);
  simpleCacheOfRsrcAddrs(const simpleCacheOfRsrcAddrs&) = delete;
  simpleCacheOfRsrcAddrs& operator=(const simpleCacheOfRsrcAddrs&) = delete;

  struct getResult {
    std::shared_ptr<raInfo> rainfo;  // null on a miss
    std::string key;                 // empty on a hit; the address's key on a miss
  };
  // Counts a hit or a miss.
  getResult get(const statsprovider::ResourceAddr& spRsrcAddr);
  // Stores the record; a full cache is emptied first (counted as a reset).
  void insert(const std::string& key, std::shared_ptr<raInfo> rainfo);
  // Removes the address; returns its key.
  std::string delete_(const statsprovider::ResourceAddr& spRsrcAddr);
  // Removes every entry whose endExSec is at most endExSec0; returns how many.
  int64_t deleteGhosts(int64_t endExSec0);
  // The number of entries, as gauge values.
  double num();
  double size();

  // The read lock, taken and released by a caller (the ghost deletion).
  void rlock() { mux_.RLock(); }
  void runlock() { mux_.RUnlock(); }

  int maxItems() const { return maxItems_; }
  teleCounter cntCacheHits{0};
  teleCounter cntCacheMisses{0};
  teleCounter cntCacheResets{0};

 private:
  const int maxItems_;
  base::RwLock mux_;
  std::unordered_map<std::string, std::shared_ptr<raInfo>> cache_;
};

// Makes a cache (maxItems 0 selects 100,000) and points its five gauges at it:
// "tsdb.ra-cache.num" and "tsdb.ra-cache.size" (the number of entries), "tsdb.ra-cache.hits",
// "tsdb.ra-cache.misses" and "tsdb.ra-cache.resets". The gauges show the cache made last.
std::shared_ptr<simpleCacheOfRsrcAddrs> newSimpleCacheRsrcAddr(int maxItems);

}  // namespace peldor::dbs
