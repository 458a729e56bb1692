// The address key and the address cache: order-free keys, hits and misses, the wholesale reset
// of a full cache, ghost removal.
#include "dbs/tsdb_rsrc_addr_cache.h"

#include <gtest/gtest.h>

namespace peldor::dbs {
namespace {

using statsprovider::ResourceAddr;
using statsprovider::ResourceID;

const ResourceID kVm{"vm", "VM", "moid", "vm-7"};
const ResourceID kHost{"host", "HOST", "moid", "host-12"};

TEST(MapKey, IdsInAscendingKeyOrderWhateverTheAddressOrder) {
  EXPECT_EQ(mapKey({kVm, kHost}), "<host|HOST|moid|host-12><vm|VM|moid|vm-7>");
  EXPECT_EQ(mapKey({kHost, kVm}), mapKey({kVm, kHost}));
  EXPECT_EQ(mapKey({}), "");
}

TEST(SimpleCacheOfRsrcAddrs, HitsMissesAndDeletes) {
  auto cache = newSimpleCacheRsrcAddr(0);
  EXPECT_EQ(cache->maxItems(), kDefaultMaxItemsCacheRsrcAddr);
  auto [none, key] = cache->get({kVm, kHost});
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(key, mapKey({kVm, kHost}));
  cache->insert(key, std::make_shared<raInfo>(5, 3600));

  auto [hit, noKey] = cache->get({kHost, kVm});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->dbid, 5);
  EXPECT_TRUE(noKey.empty());
  EXPECT_EQ(cache->cntCacheHits.load(), 1);
  EXPECT_EQ(cache->cntCacheMisses.load(), 1);

  EXPECT_EQ(cache->delete_({kHost, kVm}), key);
  EXPECT_EQ(cache->num(), 0);
}

TEST(SimpleCacheOfRsrcAddrs, AFullCacheIsEmptiedBeforeTheInsert) {
  auto cache = newSimpleCacheRsrcAddr(3);
  for (int i = 1; i <= 3; ++i)
    cache->insert("k" + std::to_string(i), std::make_shared<raInfo>(i, 0));
  EXPECT_EQ(cache->num(), 3);
  cache->insert("k4", std::make_shared<raInfo>(4, 0));
  EXPECT_EQ(cache->num(), 1);
  EXPECT_EQ(cache->size(), 1);
  EXPECT_EQ(cache->cntCacheResets.load(), 1);
  // Replacing an entry of a full cache empties it too: the count is all that is looked at.
  cache->insert("k4", std::make_shared<raInfo>(4, 0));
  EXPECT_EQ(cache->num(), 1);
}

TEST(SimpleCacheOfRsrcAddrs, GhostsAreTheEntriesEndingByTheGivenSecond) {
  auto cache = newSimpleCacheRsrcAddr(0);
  const int64_t ends[] = {3600, 7200, 7200, 7201, 10800};
  for (int i = 0; i < 5; ++i) {
    cache->insert("k" + std::to_string(i), std::make_shared<raInfo>(i + 1, ends[i]));
  }
  EXPECT_EQ(cache->deleteGhosts(7200), 3);
  EXPECT_EQ(cache->num(), 2);
  EXPECT_EQ(cache->deleteGhosts(7200), 0);
}

}  // namespace
}  // namespace peldor::dbs
