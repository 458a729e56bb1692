/*
 * Puts one pool under random traffic from many threads and checks its bookkeeping once all is
 * quiet. The workers borrow through proxies and script failures in the fake factories, while the
 * main thread alone moves the fake clock that drives the idle sweep. The counts are compared after
 * the join, since before it objects are still on their way in and out of the lists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "propool/pool_fixture_test_util.h"
#include "propool/propool.h"

namespace peldor::propool {
namespace {

using peldor::testing::kCtx;

class ConcurrencyTest : public poolTest {};

// Sixteen threads borrow, fail and return objects of shared and exclusive providers while the
// clock runs the idle sweep; afterwards the pool's count agrees with its lists and nothing is
// counted as in use.
TEST_F(ConcurrencyTest, MixedTrafficKeepsTheCountsRight) {
  auto hosts = std::make_shared<fakeFactory>("HOST", true);
  auto agents = std::make_shared<fakeFactory>("OBS", false);
  auto pool = start({hosts, agents}, "two-lanes",
                    base::WithValue(kCtx, gcPeriod, base::Duration(std::chrono::seconds(60))));
  // The sweep's ticker must be waiting on the clock before the first advance, or that advance
  // could pass unnoticed.
  clock.BlockUntilPending(1);
  const std::vector<pcommon::RsrcId> providers = {
      {"HOST", "h1", "moid"}, {"HOST", "h2", "moid"}, {"OBS", "o1", ""}, {"OBS", "o2", ""}};

  constexpr int kThreads = 16;
  constexpr int kRounds = 1000;
  std::atomic<int> running{kThreads};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Seeding with the thread's index repeats each thread's choices from run to run; how the
      // threads interleave still varies.
      std::mt19937 rnd(static_cast<unsigned>(t));
      for (int i = 0; i < kRounds; ++i) {
        const pcommon::RsrcId& rid = providers[rnd() % providers.size()];
        auto cause = static_cast<usage::ProviderProxyUsage>(rnd() % 7);
        auto [p, err] =
            rnd() % 2 == 0 ? pool->Get(rid, cause) : pool->GetByObj(rid, nullptr, cause);
        if (err) {
          ++failures;
          continue;
        }
        if (rnd() % 5 == 0) {
          fakeFactory& f = rid.RsrcType == "HOST" ? *hosts : *agents;
          // The error hits the factory's next operation, which may be another thread's. A systemic
          // error makes the pool discard the object and an API error lets it go back, so both ways
          // of returning are used.
          f.failNextCall(rnd() % 2 == 0 ? systemicError("Http Transport layer error")
                                        : apiError("com.tuvora.stats.queryNotFound"));
        }
        // The result is ignored because scripted errors are expected here; `failures` counts just
        // those of Get and GetByObj.
        std::ignore = p->ExecuteQuery(kCtx, "q" + std::to_string(i));
        // Replaces the supplier 20 times per thread while others may be making objects with it.
        // Its null record sends the making on to ByRsrcId.
        if (i % 50 == 0) pool->RegisterObjSupplier([](const pcommon::RsrcId&) { return nullptr; });
      }
      --running;
    });
  }
  // The sweeps, until the callers are done.
  while (running.load() > 0) {
    // One step equals the sweep period set above, so each advance reaches the next tick.
    clock.Advance(std::chrono::seconds(60));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  const StoredCounts counts = CountStored(*pool);
  EXPECT_EQ(counts.n, counts.listed);
  EXPECT_EQ(metric("propool:checked_in"), counts.n);
  // Zero means that each usage counted at a borrow was taken back, on the discarding path too.
  EXPECT_EQ(metric("propool:in_use"), 0);
}

}  // namespace
}  // namespace peldor::propool
