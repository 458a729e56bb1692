// The expiration heap: whatever is pushed and removed, pops come out earliest first and removed
// ids never come out.
#include "util/sessionmanager/expiration_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace peldor::util::sessionmanager {
namespace {

TEST(ExpirationQueueTest, PopsInTimeOrderAfterRemovalsAnywhere) {
  // The fixed seed gives the same sequence of times on every run.
  std::mt19937 random(7);
  expirationQueue queue;
  std::map<std::string, base::Time> kept;
  const base::Time start = base::FromUnix(1700000000);
  for (int i = 0; i < 300; ++i) {
    const std::string id = "s" + std::to_string(i);
    // 300 items share at most 100 distinct times, so ties are certain.
    const base::Time at = start + std::chrono::seconds(random() % 100);  // many equal times
    queue.Push({id, at});
    kept[id] = at;
  }
  // Takes out s0, s3, s6 and so on, 100 ids spread over the heap, and leaves 200.
  for (int i = 0; i < 300; i += 3) {
    const std::string id = "s" + std::to_string(i);
    ASSERT_TRUE(queue.remove(id));
    EXPECT_FALSE(queue.remove(id));
    kept.erase(id);
  }
  ASSERT_EQ(queue.Len(), kept.size());

  base::Time last = start;
  while (const expirationItem* earliest = queue.Peek()) {
    ASSERT_GE(earliest->expiration, last);
    // Looked up by id because the heap promises no order among equal times; erasing the entry
    // below also catches an id that comes out twice.
    auto it = kept.find(earliest->id);
    ASSERT_NE(it, kept.end()) << earliest->id;
    EXPECT_EQ(it->second, earliest->expiration);
    last = earliest->expiration;
    kept.erase(it);
    ASSERT_TRUE(queue.Pop());
  }
  EXPECT_TRUE(kept.empty());
  EXPECT_FALSE(queue.Pop());
  // s1 was not among the removed ids (1 is no multiple of 3), so it left through Pop.
  EXPECT_FALSE(queue.remove("s1"));
}

}  // namespace
}  // namespace peldor::util::sessionmanager
