/*
 * Exercises the query-spec collection through its public members, from slot lookups at single
 * seconds to changes racing with walks. Specs come from the real constructors, and where the slot
 * matters a fixed draw replaces the random one, so the offset is known beforehand. Since provider
 * and hash identify a stored spec, the tests use removeConditionally without removal as their
 * lookup, also with another spec object of equal content. Tests that keep the random draw either
 * walk all sixty seconds or check nothing that depends on the offset.
 */
#include "qcontroller/query_spec_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors/panic.h"

namespace peldor::qcontroller {
namespace {

using statsprovider::CounterInstance;

pcommon::RsrcId host(std::string id) { return {{"HOST"}, std::move(id), "moid"}; }

// The hash covers provider, interval and instances but not the query id, which is set after the
// spec is built. Two calls that differ only in `queryID` therefore give specs that the collection
// treats as the same one.
QuerySpec specOf(const pcommon::RsrcId& provider, int64_t interval,
                 std::vector<CounterInstance> instances = {}, std::string queryID = "") {
  auto proposal = std::make_shared<qcurator::QueryProposal>();
  proposal->Interval = interval;
  proposal->AcqSpecIDs = {1};
  proposal->CounterInstances = std::move(instances);
  auto [spec, err] = newQuerySpec(provider, std::move(proposal));
  EXPECT_FALSE(err) << err.Text();
  spec->setQueryID(std::move(queryID));
  return *spec;
}

// Draws whatever the test sets next, and remembers what it was asked.
struct FixedDraw {
  // Both values sit behind shared pointers because the collection keeps its own copy of the
  // function: the lambda copies the pointers, so a later write to `*next` still reaches the
  // collection, and its requests still reach the test.
  std::shared_ptr<int64_t> next = std::make_shared<int64_t>(0);
  std::shared_ptr<std::vector<int64_t>> asked = std::make_shared<std::vector<int64_t>>();
  OffsetDraw fn() const {
    return [next = next, asked = asked](int64_t n) {
      asked->push_back(n);
      return *next;
    };
  }
};

// The slot keys of every spec due at `offset`.
std::vector<std::string> dueKeys(const _querySpecCollection& c, int64_t offset) {
  // Keys come out in ascending order of interval, as the walk visits them, so callers can compare
  // against an ordered list.
  std::vector<std::string> keys;
  c.collectSpecsByButterQueryOffset(offset, [&](const _querySpecCollection::StoredSpec& spec) {
    keys.push_back(spec->IntervalButterOffsetKey());
  });
  return keys;
}

TEST(QuerySpecCollectionTest, EverySlotExistsFromTheStartAndOffsetsMapToThem) {
  FixedDraw draw;
  _querySpecCollection c(draw.fn());
  // One spec in every slot: each interval I with each offset o from 0 to I - 1.
  for (const int64_t interval : {10, 12, 15, 20, 30, 60}) {
    // That makes 10 + 12 + 15 + 20 + 30 + 60 = 147 specs, one for each slot.
    for (int64_t o = 0; o < interval; ++o) {
      *draw.next = o;
      // Every spec needs a provider of its own: specs of one provider with the same interval and
      // no instances hash alike, so all but the first would be refused.
      const std::string id = "h-" + std::to_string(interval) + "-" + std::to_string(o);
      ASSERT_TRUE(c.add(specOf(host(id), interval))) << id;
    }
  }
  // With every slot holding exactly one spec, each second must yield six keys. A missing slot
  // would shorten the list, and a wrong remainder would change a key.
  for (int64_t second = 0; second < 60; ++second) {
    std::vector<std::string> expected;
    for (const int64_t interval : {10, 12, 15, 20, 30, 60}) {
      expected.push_back(std::to_string(interval) + "|" + std::to_string(second % interval));
    }
    EXPECT_EQ(dueKeys(c, second), expected) << second;
  }
  // Written out for one second: 53 mod 10 = 3, 53 mod 12 = 5, 53 mod 15 = 8, 53 mod 20 = 13, 53
  // mod 30 = 23 and 53 mod 60 = 53.
  EXPECT_EQ(dueKeys(c, 53),
            (std::vector<std::string>{"10|3", "12|5", "15|8", "20|13", "30|23", "60|53"}));
  EXPECT_EQ(dueKeys(c, 47),
            (std::vector<std::string>{"10|7", "12|11", "15|2", "20|7", "30|17", "60|47"}));
  // In C++ the remainder keeps the sign of the dividend, so -1 gives names such as "10|-1", which
  // match no slot.
  EXPECT_TRUE(dueKeys(c, -1).empty());
}

TEST(QuerySpecCollectionTest, AddDrawsWithinTheIntervalAndKeepsTheFirstOfEqualHashes) {
  FixedDraw draw;
  _querySpecCollection c(draw.fn());
  *draw.next = 7;
  const QuerySpec first = specOf(host("host-9"), 30, {{"c", 1, 33, {}}}, "q-1");
  ASSERT_TRUE(c.add(first));
  // The draw's bound is the spec's interval, which keeps the offset within 0 to 29 here.
  EXPECT_EQ(*draw.asked, (std::vector<int64_t>{30}));

  *draw.next = 11;
  // Same content under another query id and with another offset waiting: if the refused add
  // changed anything, the stored spec would show "q-2" or "30|11".
  const QuerySpec same = specOf(host("host-9"), 30, {{"c", 1, 33, {}}}, "q-2");
  EXPECT_FALSE(c.add(same));
  auto stored = c.removeConditionally(same, false);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->QueryID().str(), "q-1");
  EXPECT_EQ(stored->IntervalButterOffsetKey(), "30|7");
  EXPECT_EQ(dueKeys(c, 7), (std::vector<std::string>{"30|7"}));

  // Removed and added again: a new offset.
  ASSERT_EQ(c.removeConditionally(first, true), stored);
  // The draw still returns 11. The spec passed in is const and the offset goes to the stored copy,
  // so `first` carries no trace of its earlier offset 7.
  EXPECT_TRUE(c.add(first));
  EXPECT_EQ(c.removeConditionally(first, false)->IntervalButterOffsetKey(), "30|11");
  // The old slot must have been emptied by the removal, or the spec would be sampled at two
  // offsets.
  EXPECT_TRUE(dueKeys(c, 7).empty());
}

TEST(QuerySpecCollectionTest, EqualHashesOfTwoProvidersShareASlot) {
  FixedDraw draw;
  _querySpecCollection c(draw.fn());
  *draw.next = 4;
  const QuerySpec a = specOf(host("h-xs4ibwwl"), 30);
  const QuerySpec b = specOf(host("h-adwoqc8j"), 30);
  // The two ids are picked so that the whole specs collide. These asserts guard the premise:
  // should the hash text change, the test would otherwise pass without testing a collision.
  ASSERT_EQ(a.Hash(), 0xA4320B58u);
  ASSERT_EQ(b.Hash(), a.Hash());
  EXPECT_TRUE(c.add(a));
  EXPECT_TRUE(c.add(b));

  std::set<std::string> visited;
  c.collectSpecsByButterQueryOffset(4, [&](const _querySpecCollection::StoredSpec& spec) {
    visited.insert(spec->Provider().IdValue);
  });
  EXPECT_EQ(visited, (std::set<std::string>{"h-xs4ibwwl", "h-adwoqc8j"}));

  ASSERT_NE(c.removeConditionally(a, true), nullptr);
  visited.clear();
  // Second 34 meets the same slot as second 4, since 34 mod 30 = 4. Removing `a` must leave the
  // other provider's entry there, although its hash is equal.
  c.collectSpecsByButterQueryOffset(34, [&](const _querySpecCollection::StoredSpec& spec) {
    visited.insert(spec->Provider().IdValue);
  });
  EXPECT_EQ(visited, (std::set<std::string>{"h-adwoqc8j"}));
}

TEST(QuerySpecCollectionTest, RemovingTheLastSpecOfAProviderForgetsIt) {
  _querySpecCollection c;
  const QuerySpec s10 = specOf(host("host-9"), 10, {{"c", 1, 1, {}}});
  // Only the interval differs from `s10`, and that is enough for a different hash, so both are
  // stored.
  const QuerySpec s60 = specOf(host("host-9"), 60, {{"c", 1, 1, {}}});
  ASSERT_TRUE(c.add(s10));
  ASSERT_TRUE(c.add(s60));
  EXPECT_EQ(c.getQuerySpecsByProvider(host("host-9")).size(), 2u);

  EXPECT_NE(c.removeConditionally(s10, true), nullptr);
  EXPECT_EQ(c.removeConditionally(s10, true), nullptr) << "already gone";
  EXPECT_EQ(c.getQuerySpecsByProvider(host("host-9")).size(), 1u);
  EXPECT_NE(c.removeConditionally(s60, true), nullptr);
  EXPECT_TRUE(c.getQuerySpecsByProvider(host("host-9")).empty());
  EXPECT_TRUE(c.getQuerySpecsByProviderAsMap(host("host-9")).empty());
  // The offsets were drawn at random, so only a walk over every second proves that no slot still
  // holds a removed spec.
  for (int64_t second = 0; second < 60; ++second) EXPECT_TRUE(dueKeys(c, second).empty());
}

TEST(QuerySpecCollectionTest, LookupsGiveCopiesThatShareTheFlag) {
  _querySpecCollection c;
  const QuerySpec a = specOf(host("host-9"), 30, {{"c", 1, 1, {}}}, "q-7");
  const QuerySpec b = specOf(host("host-9"), 20, {{"c", 1, 2, {}}}, "q-8");
  ASSERT_TRUE(c.add(a));
  ASSERT_TRUE(c.add(b));

  auto byID = c.getQuerySpecByProviderAndQueryID(host("host-9"), "q-7");
  ASSERT_NE(byID, nullptr);
  EXPECT_EQ(byID->String(), "[query-id: q-7] [interval: 30] [provider: <HOST,host-9,moid>]");
  EXPECT_EQ(c.getQuerySpecByProviderAndQueryID(host("host-9"), "q-9"), nullptr);
  // Query ids are looked up within one provider: "q-7" exists, but not for this host.
  EXPECT_EQ(c.getQuerySpecByProviderAndQueryID(host("host-1"), "q-7"), nullptr);

  const auto byHash = c.getQuerySpecsByProviderAsMap(host("host-9"));
  ASSERT_EQ(byHash.size(), 2u);
  EXPECT_EQ(byHash.at(b.Hash())->QueryID().str(), "q-8");

  auto stored = c.removeConditionally(a, false);
  // The stored spec is read-only, yet its flag can be taken, because the flag lives in a cell
  // shared by all copies. `byID` was copied before this call and sees the change all the same.
  ASSERT_TRUE(stored->SetExecuting());
  EXPECT_TRUE(byID->IsExecuting());
  byID->ResetExecuting();
  EXPECT_FALSE(stored->IsExecuting()) << "reset through a copy clears the stored spec's flag";
  EXPECT_NE(stored.get(), byID.get());
}

TEST(QuerySpecCollectionTest, FillGivesASummarizedSpecItsInstancesOnce) {
  FixedDraw draw;
  _querySpecCollection c(draw.fn());
  *draw.next = 5;
  const QuerySpec planned = specOf(host("h-1"), 20, {{"c", 1, 12, {{"host", "h-1"}}}});
  // It takes over the planned spec's hash but has no instances, which is why `planned` finds it
  // below. Its acquisition spec id 8 differs from the planned 1, so the later check can tell whose
  // list survived.
  const QuerySpec summarized = newSummarizedQuerySpec("q-3", 20, host("h-1"), planned.Hash(), {8});
  ASSERT_TRUE(c.add(summarized));
  auto before = c.removeConditionally(planned, false);
  ASSERT_TRUE(before->IsSummarized());

  EXPECT_TRUE(c.fillSummarized(planned));
  auto after = c.removeConditionally(planned, false);
  EXPECT_TRUE(before->IsSummarized()) << "a holder of the old stored spec sees no change";
  EXPECT_EQ(&after->CounterInstances(), &planned.CounterInstances()) << "the plan's list, shared";
  EXPECT_EQ(after->QueryID().str(), "q-3");
  EXPECT_EQ(after->AcqSpecIDs(), (std::vector<dbs::DbID>{8}));
  EXPECT_EQ(after->IntervalButterOffsetKey(), "20|5");
  ASSERT_TRUE(before->SetExecuting());
  EXPECT_TRUE(after->IsExecuting()) << "the filled spec keeps the flag cell";

  std::vector<_querySpecCollection::StoredSpec> due;
  // 25 mod 20 = 5, so the walk meets the spec's slot. It must yield the filled copy: the swap has
  // to reach the offset index as well as the provider's map, or the sampler would go on using the
  // spec without instances.
  c.collectSpecsByButterQueryOffset(25, [&](const auto& spec) { due.push_back(spec); });
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0], after);
  EXPECT_FALSE(c.fillSummarized(planned)) << "no longer summarized";
}

TEST(QuerySpecCollectionTest, RefusesEmptyProvidersAndForeignIntervals) {
  _querySpecCollection c;
  try {
    // The summarized constructor is used because it takes its hash and interval as given, so the
    // refusals tested here come from the collection itself.
    std::ignore = c.add(newSummarizedQuerySpec("q", 30, {}, 1, {}));
    FAIL() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "engineer person, what are you doing passing around empty QuerySpec?");
  }
  // 45 lies between 10 and 60 but does not divide 60, so no slot exists for it.
  EXPECT_FALSE(c.add(newSummarizedQuerySpec("q", 45, host("h-1"), 1, {})));
  EXPECT_TRUE(c.getQuerySpecsByProvider(host("h-1")).empty());
}

// Sampler-like threads walk the offsets, take and reset flags and copy specs while others add,
// fill and remove; run under the thread sanitizer this shows any unguarded access.
TEST(QuerySpecCollectionTest, ConcurrentWalksAndChangesAgree) {
  _querySpecCollection c;
  std::vector<QuerySpec> specs;
  for (int i = 0; i < 40; ++i) {
    specs.push_back(specOf(host("h-" + std::to_string(i)), i % 2 == 0 ? 10 : 30,
                           {{"c", 1, i, {{"host", "h-" + std::to_string(i)}}}}, "q"));
  }
  const QuerySpec planned = specOf(host("h-s"), 10, {{"c", 1, 99, {}}});
  // Its provider is outside the range the copying threads ask for, so only the walkers and the
  // changing thread meet it.
  const QuerySpec summarized = newSummarizedQuerySpec("q-s", 10, host("h-s"), planned.Hash(), {1});
  std::atomic<bool> stop{false};
  std::atomic<int64_t> visits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int64_t round = 0; !stop.load(); ++round) {
        // Six threads walk and take flags; the other two copy specs and reset flags. Those resets
        // can clear a flag a walker holds, so the test claims no exclusive execution.
        if (t < 6) {
          // The consumer only collects, as it runs under the read lock. The shared pointers keep
          // each spec alive for the loop below, even if it is removed meanwhile.
          std::vector<_querySpecCollection::StoredSpec> due;
          c.collectSpecsByButterQueryOffset((round + t) % 60, [&](const auto& spec) {
            if (spec->SetExecuting()) due.push_back(spec);
          });
          for (const auto& spec : due) {
            visits += static_cast<int64_t>(spec->CounterInstances().size());
            spec->ResetExecuting();
          }
        } else {
          for (const QuerySpec& copy :
               c.getQuerySpecsByProvider(host("h-" + std::to_string(round % 40)))) {
            copy.ResetExecuting();
            visits += static_cast<int64_t>(copy.AcqSpecIDs().size());
          }
        }
      }
    });
  }
  // Even rounds add all forty specs and odd rounds remove them, so the walkers meet both full and
  // empty slots.
  for (int round = 0; round < 200; ++round) {
    for (const QuerySpec& spec : specs) {
      if (round % 2 == 0) {
        std::ignore = c.add(spec);
      } else {
        std::ignore = c.removeConditionally(spec, true);
      }
    }
    std::ignore = c.add(summarized);
    // Only this thread changes the collection, so the spec just added must still be there and
    // summarized. EXPECT rather than ASSERT matters here: an early return would destroy running
    // threads, which ends the process.
    EXPECT_TRUE(c.fillSummarized(planned));
    std::ignore = c.removeConditionally(summarized, true);
  }
  // The threads loop until they see this, so it must come before the joins.
  stop = true;
  for (std::thread& t : threads) t.join();
  for (const QuerySpec& spec : specs) std::ignore = c.removeConditionally(spec, true);
  for (int64_t second = 0; second < 60; ++second) EXPECT_TRUE(dueKeys(c, second).empty());
}

}  // namespace
}  // namespace peldor::qcontroller
