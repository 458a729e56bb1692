/*
 * Moves a fake clock over the ticks of the pool's idle sweep and checks which stored objects go.
 * Each test first waits until the sweep's ticker is pending, because an advance made earlier could
 * be missed. The sweep runs on its own thread, so its results are awaited through the log or by
 * polling, and the factory's count of made objects shows whether a provider's object was kept or
 * had to be made again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "propool/pool_fixture_test_util.h"
#include "propool/propool.h"

namespace peldor::propool {
namespace {

using peldor::testing::kCtx;
using std::chrono::seconds;
using ::testing::HasSubstr;

class IdleSweepTest : public poolTest {};

TEST_F(IdleSweepTest, DropsWhatWasReturnedTheThresholdAgoAndSparesWhatIsLent) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  // With this period the first tick falls exactly when host1 has been idle for 1020 s, which tests
  // the edge: an object returned right at the threshold goes.
  auto pool = start({hosts}, "free-for-all",
                    base::WithValue(kCtx, gcPeriod, base::Duration(seconds(1020))));
  clock.BlockUntilPending(1);  // the sweep's ticker
  const pcommon::RsrcId lent{"HOST", "host-lent", "moid"};

  EXPECT_FALSE(proxy(*pool, host1)->ListQueries(kCtx).err);
  clock.Advance(seconds(1));
  EXPECT_FALSE(proxy(*pool, host2)->ListQueries(kCtx).err);
  hosts->hold();
  // The call blocks inside the provider while held, so it needs a thread of its own.
  auto held =
      std::async(std::launch::async, [&] { return proxy(*pool, lent)->ListQueries(kCtx).err; });
  hosts->waitEntered(1);
  // Three objects exist but two are stored: an exclusive one leaves its list while it is lent,
  // which is why the sweep cannot drop it.
  ASSERT_EQ(CountStored(*pool).n, 2);

  // The first sweep: host1 came back 1020 s before it, host2 1019 s.
  clock.Advance(seconds(1019));
  EXPECT_THAT(awaitLogLine("finished removing idle proxies"), HasSubstr(R"("number": 1)"));
  EXPECT_EQ(CountStored(*pool).n, 1);
  hosts->releaseAll();
  EXPECT_FALSE(held.get());
  // The return stamps the lent object with the current time and puts it back beside host2.
  EXPECT_EQ(CountStored(*pool).n, 2);

  // host2 and the lent one are still there: neither is made again.
  EXPECT_FALSE(proxy(*pool, host2)->ListQueries(kCtx).err);
  EXPECT_FALSE(proxy(*pool, lent)->ListQueries(kCtx).err);
  EXPECT_EQ(hosts->made(), 3);
  // host1 was swept, so this call makes the fourth object.
  EXPECT_FALSE(proxy(*pool, host1)->ListQueries(kCtx).err);
  EXPECT_EQ(hosts->made(), 4);
  EXPECT_EQ(CountStored(*pool).listed, 3);
}

TEST_F(IdleSweepTest, SweepsSharedObjectsAndRunsEveryDefaultPeriod) {
  auto hosts = std::make_shared<fakeFactory>("HOST", true);
  auto pool = start({hosts});
  clock.BlockUntilPending(1);
  EXPECT_FALSE(proxy(*pool, host1)->ListQueries(kCtx).err);

  // After one default period the object is still too young and nothing is dropped; after two it
  // has passed the threshold.
  clock.Advance(defaultGCPeriod);
  EXPECT_THAT(awaitLogLine("finished removing idle proxies"), HasSubstr(R"("number": 0)"));
  EXPECT_THAT(logLine("finished removing idle proxies"), HasSubstr("DEBUG"));
  EXPECT_EQ(CountStored(*pool).n, 1);

  clock.Advance(defaultGCPeriod);
  // Polls the count because the first sweep's log line is already there and would end a wait for
  // that text at once.
  EXPECT_TRUE(eventually([&] { return CountStored(*pool).n == 0; }));
  EXPECT_EQ(CountStored(*pool).listed, 0);
  EXPECT_EQ(metric("propool:checked_in"), 0);
}

TEST_F(IdleSweepTest, EndsWithItsContextWhileThePoolGoesOn) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto [ctx, cancel] = base::WithCancel(kCtx);
  auto pool = start({hosts}, "free-for-all", ctx);
  clock.BlockUntilPending(1);

  cancel();

  EXPECT_THAT(awaitLogLine("proxy pool gc idle process cancelled"), HasSubstr("INFO"));
  clock.BlockUntilPendingAtMost(0);  // its ticker stopped
  auto p = proxy(*pool, host1);
  EXPECT_FALSE(p->ListQueries(kCtx).err);
  // The second call reuses the object the first one returned, so borrowing and returning do not
  // depend on the sweep.
  EXPECT_FALSE(p->ListQueries(kCtx).err);
  EXPECT_EQ(hosts->made(), 1);
}

}  // namespace
}  // namespace peldor::propool
