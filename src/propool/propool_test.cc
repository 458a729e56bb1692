/*
 * The tests drive pools through the public interface, over fake factories whose makings and calls
 * can be held, failed or made to panic. To look at a pool in the middle of a call, a test holds
 * the factory, starts calls with std::async, waits until they have entered, reads the gauges and
 * then releases them before collecting the futures. Results are read from the metrics, the
 * captured log, CountStored and callers(), which gives the numbers of the objects that ran the
 * calls. Counters are compared with a value taken earlier in the same test, because they are not
 * tied to one pool.
 */
#include "propool/propool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "propool/pool_fixture_test_util.h"
#include "util/recoverable/recoverable.h"

namespace peldor::propool {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;

class StartTest : public poolTest {};

TEST_F(StartTest, RefusesAnEmptyOrBrokenFactoryList) {
  Configuration none;
  auto [pool, err] = Start(kCtx, none);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(err.Text(), "Provided factory list must contain at least one factory");
  EXPECT_THAT(logLine("Provided factory list must contain at least one factory"),
              HasSubstr("ERROR"));

  Configuration broken;
  // The null follows a good factory, so the check has to look past the first entry.
  broken.Factories = {std::make_shared<fakeFactory>("HOST", false), nullptr};
  auto [pool2, err2] = Start(kCtx, broken);
  EXPECT_EQ(pool2, nullptr);
  EXPECT_EQ(err2.Text(), "Factory list must contain concrete factories");
  EXPECT_THAT(logLine("Factory list must contain concrete factories"), HasSubstr("ERROR"));

  Configuration noClock;
  // With a good factory in the list, the missing clock is the one thing left to refuse.
  noClock.Factories = {std::make_shared<fakeFactory>("HOST", false)};
  noClock.Clock = nullptr;
  auto [pool3, err3] = Start(kCtx, noClock);
  EXPECT_EQ(pool3, nullptr);
  EXPECT_EQ(err3.Text(), "Error: Arguments cannot be nil, interface implementations cannot be nil");
}

TEST_F(StartTest, TheFirstFactoryOfATypeServesIt) {
  auto first = std::make_shared<fakeFactory>("HOST", false);
  auto second = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({first, second}, "two-lanes");

  // Neither Start nor Get makes an object, so an operation has to run before made() can tell which
  // factory serves the type.
  EXPECT_FALSE(proxy(*pool, host1)->DeleteQuery(kCtx, "q1"));

  EXPECT_EQ(first->made(), 1);
  EXPECT_EQ(second->made(), 0);
  const std::string line = logLine("ProviderProxyPool instantiated");
  EXPECT_THAT(line, HasSubstr("INFO"));
  EXPECT_THAT(line, HasSubstr(R"("Policy": "two-lanes")"));
}

class GetTest : public poolTest {};

TEST_F(GetTest, FailsAtOnceForATypeWithoutFactory) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({hosts});

  auto [p, err] = pool->Get({"NAXT", "n-1", ""}, usage::QueryController);

  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(err.Text(), "There is no factory for requested resource type");
  const std::string line = logLine("There is no factory for requested resource type");
  EXPECT_THAT(line, HasSubstr("ERROR"));
  // The cause is logged as a number, 3 for QueryController.
  EXPECT_THAT(line, HasSubstr(R"("cause": 3)"));
  EXPECT_THAT(line, HasSubstr(R"("rsrcType": "NAXT")"));
  EXPECT_EQ(hosts->made(), 0);
}

TEST_F(GetTest, AFailingFactoryFailsTheFirstOperationNotGet) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({hosts});
  const double fabricated = metric("propool:fabricated");
  const base::Error unreachable = systemicError("Host Not Found");
  // The failure is armed before Get, yet Get succeeds: the factory is first asked for an object
  // when ExecuteQuery borrows one.
  hosts->failNextMaking(unreachable);

  auto [p, err] = pool->Get(host1, usage::QueryController);
  ASSERT_FALSE(err);
  auto [result, qerr] = p->ExecuteQuery(kCtx, "q1");

  // The factory's error reaches the caller as it is, and the failed making leaves no trace in the
  // counts: nothing fabricated, in use or stored.
  EXPECT_EQ(qerr, unreachable);
  EXPECT_EQ(metric("propool:fabricated"), fabricated);
  EXPECT_EQ(metric("propool:in_use"), 0);
  EXPECT_EQ(CountStored(*pool).n, 0);
}

TEST_F(GetTest, AFailingQuestionOfSharingDropsTheNewObject) {
  auto hosts = std::make_shared<fakeFactory>("HOST", true);
  auto pool = start({hosts});
  const double fabricated = metric("propool:fabricated");
  const base::Error broken = base::Error::New("no answer");
  // A new object is asked whether its network layer is pooled before it is lent, since the answer
  // decides how it is stored. Here that question fails, after the making itself went well.
  hosts->failNextPooledQuestion(broken);

  auto [available, err] = proxy(*pool, host1)->IsAvailable(kCtx);

  EXPECT_FALSE(available);
  EXPECT_EQ(err, broken);
  // An object that could not answer is not counted as fabricated, and the empty callers() shows
  // that IsAvailable never ran on it.
  EXPECT_EQ(metric("propool:fabricated"), fabricated);
  EXPECT_EQ(CountStored(*pool).n, 0);
  EXPECT_TRUE(hosts->callers().empty());
}

class BorrowTest : public poolTest {};

TEST_F(BorrowTest, ExclusiveObjectsServeOneCallEachAndComeBackNewestFirst) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({hosts});
  auto p = proxy(*pool, host1);
  hosts->hold();

  auto a = std::async(std::launch::async, [&] { return p->ExecuteQuery(kCtx, "q1").err; });
  auto b = std::async(std::launch::async, [&] { return p->ExecuteQuery(kCtx, "q1").err; });
  // Both calls are now inside a provider at the same time, which takes two exclusive objects.
  // Neither is stored while lent, so the count below is 0.
  hosts->waitEntered(2);
  EXPECT_EQ(hosts->made(), 2);
  EXPECT_EQ(CountStored(*pool).n, 0);
  // Provider 1 comes back last.
  hosts->release(2);
  // Waiting for object 2 to be stored before releasing object 1 fixes the order of return. Without
  // the wait the two threads could finish either way round, and the newest object would be
  // unknown.
  ASSERT_TRUE(eventually([&] { return CountStored(*pool).n == 1; }));
  hosts->release(1);
  EXPECT_FALSE(a.get());
  EXPECT_FALSE(b.get());
  EXPECT_EQ(metric("propool:checked_in"), 2);
  EXPECT_EQ(CountStored(*pool).listed, 2);

  hosts->releaseAll();
  EXPECT_FALSE(p->DeleteQuery(kCtx, "q1"));
  // Object 1 was returned last and is lent first; made() staying at 2 shows that an idle object
  // was reused.
  EXPECT_EQ(hosts->callers().back(), 1);
  EXPECT_EQ(hosts->made(), 2);
}

TEST_F(BorrowTest, ASharedObjectServesEveryCallAtOnce) {
  auto hosts = std::make_shared<fakeFactory>("HOST", true);
  auto pool = start({hosts});
  const double fabricated = metric("propool:fabricated");
  auto p = proxy(*pool, host1, usage::QueryController);
  // This first call makes the object and leaves it stored, so the later calls find it and none of
  // them has to make another.
  EXPECT_FALSE(p->ListQueries(kCtx).err);
  EXPECT_EQ(metric("propool:checked_in"), 1);

  // One call held: it counts as in use under its usage, and its object stays stored.
  hosts->hold();
  auto held = std::async(std::launch::async, [&] { return p->ListQueries(kCtx).err; });
  hosts->waitEntered(1);
  EXPECT_EQ(metric("propool:in_use"), 1);
  EXPECT_EQ(metric("propool:usage_query_controller"), 1);
  EXPECT_EQ(metric("propool:checked_in"), 1);
  hosts->releaseAll();
  EXPECT_FALSE(held.get());
  EXPECT_EQ(metric("propool:in_use"), 0);
  EXPECT_EQ(metric("propool:usage_query_controller"), 0);

  hosts->hold();
  std::vector<std::future<base::Error>> calls;
  for (int i = 0; i < 10; ++i) {
    calls.push_back(std::async(std::launch::async, [&] { return p->ListQueries(kCtx).err; }));
  }
  // Ten calls are in flight on one object. The in-use gauge counts calls, not objects, so it reads
  // 10 while one object is stored.
  hosts->waitEntered(10);
  EXPECT_EQ(metric("propool:in_use"), 10);
  hosts->releaseAll();
  for (auto& c : calls) EXPECT_FALSE(c.get());

  EXPECT_THAT(hosts->callers(), ::testing::Each(1));
  // One call to warm up, one held alone and ten held together make 12, and object 1 ran them all.
  EXPECT_EQ(hosts->callers().size(), 12u);
  EXPECT_EQ(metric("propool:fabricated"), fabricated + 1);
  EXPECT_EQ(metric("propool:checked_in"), 1);
}

TEST_F(BorrowTest, CallsOutsideTheNamedCategoriesCountAsNotCategorized) {
  auto hosts = std::make_shared<fakeFactory>("HOST", true);
  auto pool = start({hosts});
  // The two casts leave the named categories at either end, one above and one below. Both must
  // land in the same gauge, and the generic one must stay at 0.
  auto p = proxy(*pool, host1, static_cast<usage::ProviderProxyUsage>(5));
  auto odd = proxy(*pool, host1, static_cast<usage::ProviderProxyUsage>(-1));
  hosts->hold();

  auto a = std::async(std::launch::async, [&] { return p->GetQuery(kCtx, "q1").err; });
  auto b = std::async(std::launch::async, [&] { return odd->GetQuery(kCtx, "q1").err; });
  hosts->waitEntered(2);
  EXPECT_EQ(metric("propool:usage_not_categorized"), 2);
  EXPECT_EQ(metric("propool:usage_generic"), 0);
  hosts->releaseAll();
  EXPECT_FALSE(a.get());
  EXPECT_FALSE(b.get());
  EXPECT_EQ(metric("propool:usage_not_categorized"), 0);
}

TEST_F(BorrowTest, EveryOperationRunsOnABorrowedObjectWithItsResultsUnchanged) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({hosts});
  auto p = proxy(*pool, host1);

  EXPECT_EQ(p->ExecuteQuery(kCtx, "q7").value.Query, "q7");
  EXPECT_FALSE(p->CreateQuery(kCtx, {}).err);
  EXPECT_FALSE(p->DeleteQuery(kCtx, "q7"));
  EXPECT_FALSE(p->GetQuery(kCtx, "q7").err);
  EXPECT_FALSE(p->GetStream(kCtx, nullptr, {}).err);
  EXPECT_EQ(p->IsAvailable(kCtx).value, true);
  EXPECT_EQ(p->IsNetworkLayerPooled().value, false);
  EXPECT_FALSE(p->ListCounters(kCtx, 0).err);
  EXPECT_FALSE(p->ListQueries(kCtx).err);
  EXPECT_FALSE(p->UpdateQuery(kCtx, "q7", {}));

  // The ten operations run one after another, so object 1 is back before the next one borrows.
  // IsNetworkLayerPooled called through the proxy is among the ten, while the question put to the
  // object at its making is not, or there would be eleven entries.
  EXPECT_EQ(hosts->callers(), std::vector<int>(10, 1));
  EXPECT_EQ(metric("propool:in_use"), 0);
  EXPECT_EQ(CountStored(*pool).n, 1);
}

TEST_F(BorrowTest, AStreamIsOpenedWithoutTheCallersContextWhileMakingItsObject) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({hosts});
  // The context has ended before either call starts, so whether the factory sees it as done tells
  // whose context it was given.
  auto [ended, cancel] = base::WithCancel(kCtx);
  cancel();

  EXPECT_FALSE(proxy(*pool, host1)->GetStream(ended, nullptr, {}).err);
  EXPECT_FALSE(hosts->lastMakingCtxDone());
  // A different provider is used because host1 now has a stored object, and a call on it would
  // skip the making that this test observes. An ordinary operation passes the caller's ended
  // context on to the factory.
  EXPECT_FALSE(proxy(*pool, host2)->ExecuteQuery(ended, "q1").err);
  EXPECT_TRUE(hosts->lastMakingCtxDone());
}

TEST_F(BorrowTest, AnObjectWhoseCallPanicsIsDiscarded) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({hosts});
  auto p = proxy(*pool, host1);
  const double dropped = metric("propool:proxy_dropped_due_to_error_count");
  hosts->panicNextCall();

  // The panic passes through the proxy to the caller, but the object must be given up on the way
  // out, or the in-use gauge would stay at 1.
  EXPECT_THROW(std::ignore = p->ExecuteQuery(kCtx, "q1"), base::Panic);

  EXPECT_EQ(metric("propool:proxy_dropped_due_to_error_count"), dropped + 1);
  EXPECT_EQ(metric("propool:in_use"), 0);
  EXPECT_EQ(CountStored(*pool).n, 0);
  EXPECT_FALSE(p->ExecuteQuery(kCtx, "q1").err);
  // Object 2 runs this call: object 1 went with the panic, and the proxy itself is still usable.
  EXPECT_EQ(hosts->callers().back(), 2);
}

class ReleaseTest : public poolTest, public ::testing::WithParamInterface<bool> {};

// Whether a failed call's object goes back to the pool, for exclusive and shared objects.
TEST_P(ReleaseTest, SuspectObjectsAreDiscardedAndTheOthersKept) {
  const bool shared = GetParam();
  struct releaseCase {
    std::string name;
    base::Error err;
    bool discarded;
  };
  // The third and fourth cases build their errors with the same helper and differ only in the
  // message, which alone makes the fourth one systemic. The last case carries no provider error at
  // all, so it counts as foreign.
  const std::vector<releaseCase> cases = {
      {"success", {}, false},
      {"transport", systemicError("Http Transport layer error"), true},
      {"api error", apiError("com.tuvora.stats.queryNotFound"), false},
      {"systemic message", apiError("com.tuvora.dwix.std.errors.Unauthorized"), true},
      {"foreign", base::Error::New("Error: Not implemented"), true},
  };
  for (const releaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture of its own for this case keeps the discard line of an earlier case from being
    // found here.
    plogger::LogCapture caseLog(Loggers());
    auto hosts = std::make_shared<fakeFactory>("HOST", shared);
    auto pool = start({hosts});
    auto p = proxy(*pool, host1);
    // This call leaves object 1 stored, so the call under test runs on a pooled object and
    // checked_in can show whether it stayed.
    EXPECT_FALSE(p->ExecuteQuery(kCtx, "q1").err);
    ASSERT_EQ(metric("propool:checked_in"), 1);
    const double dropped = metric("propool:proxy_dropped_due_to_error_count");
    // In the success case the error is empty, so the call below simply succeeds.
    hosts->failNextCall(c.err);

    EXPECT_EQ(p->ExecuteQuery(kCtx, "q1").err, c.err);

    EXPECT_EQ(metric("propool:proxy_dropped_due_to_error_count"), dropped + (c.discarded ? 1 : 0));
    EXPECT_EQ(metric("propool:checked_in"), c.discarded ? 0 : 1);
    EXPECT_EQ(metric("propool:in_use"), 0);
    const std::string text = caseLog.Text();
    const std::size_t at = text.find("Discarding a provider proxy from pool");
    EXPECT_EQ(at != std::string::npos, c.discarded) << text;
    if (c.discarded) {
      // When the message is on the first line, rfind returns npos and adding 1 wraps to 0, the
      // start of the text.
      const std::string line = text.substr(text.rfind('\n', at) + 1);
      EXPECT_THAT(line.substr(0, line.find('\n')), HasSubstr("WARN"));
      EXPECT_THAT(line.substr(0, line.find('\n')), HasSubstr(R"("rsrcType": "HOST")"));
    }
    EXPECT_FALSE(p->ExecuteQuery(kCtx, "q1").err);
    // After a discard the next call needs object 2; otherwise object 1 serves again. Either way
    // one object is stored at the end.
    EXPECT_EQ(hosts->callers().back(), c.discarded ? 2 : 1);
    EXPECT_EQ(CountStored(*pool).n, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(SharedOrNot, ReleaseTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Shared" : "Exclusive"; });

TEST_F(BorrowTest, ADiscardRemovesOnlyTheSharedObjectItRanOn) {
  auto hosts = std::make_shared<fakeFactory>("HOST", true);
  auto pool = start({hosts});
  auto p = proxy(*pool, host1);
  // Two calls that miss at the same time each make an object, at distinct instants; both are
  // stored, and the later one is lent from then on.
  hosts->holdMaking();
  hosts->hold();
  auto a = std::async(std::launch::async, [&] { return p->ExecuteQuery(kCtx, "q1").err; });
  auto b = std::async(std::launch::async, [&] { return p->ExecuteQuery(kCtx, "q1").err; });
  hosts->waitMaking(2);
  hosts->releaseMaking();
  // One making is let through and its object stored before the other may finish. A shared object
  // stays stored while lent, so the count reaches 1 although its call is still held.
  ASSERT_TRUE(eventually([&] { return CountStored(*pool).n == 1; }));
  // The fake clock moves only when told to, so without this step both objects would carry the same
  // time and neither would be the later one.
  clock.Advance(std::chrono::seconds(1));
  hosts->releaseMaking();
  hosts->waitEntered(2);
  ASSERT_EQ(CountStored(*pool).n, 2);

  // The call on the later object fails and takes that object, not the other, along.
  const base::Error transport = systemicError("Http Transport layer error");
  // Both calls are already held inside their objects. Releasing object 2 first lets its call take
  // the armed failure, and the call on object 1 then ends normally.
  hosts->failNextCall(transport);
  hosts->release(2);
  ASSERT_TRUE(eventually([&] { return CountStored(*pool).n == 1; }));
  hosts->release(1);
  const base::Error errA = a.get();
  const base::Error errB = b.get();
  // Which thread got which object is up to the scheduler, so either future may carry the error.
  EXPECT_TRUE(errA == transport || errB == transport);

  EXPECT_EQ(CountStored(*pool).listed, 1);
  hosts->releaseAll();
  EXPECT_FALSE(p->ExecuteQuery(kCtx, "q1").err);
  // Object 1 survived the discard and serves the next call, so no third object is made.
  EXPECT_EQ(hosts->callers().back(), 1);
  EXPECT_EQ(hosts->made(), 2);
}

class GetByObjTest : public poolTest {
 protected:
  // The pool passes records on without knowing their type, so a struct known only to this test
  // will do.
  struct hostRecord {
    std::string name;
  };
};

TEST_F(GetByObjTest, TheRecordDecidesHowANewObjectIsMade) {
  auto hosts = std::make_shared<fakeFactory>("HOST", false);
  auto pool = start({hosts});
  // The steps below use a different provider each time. A stored object would be lent again, and
  // then no making would show which record was used.
  const pcommon::RsrcId host3{"HOST", "host-3", "moid"};

  // No record and no supplier: made from the id, an empty typed pointer included.
  auto [p1, err1] = pool->GetByObj(host1, std::shared_ptr<const hostRecord>(), usage::Generic);
  ASSERT_FALSE(err1);
  EXPECT_FALSE(p1->ListQueries(kCtx).err);
  EXPECT_EQ(hosts->byRsrcIdCalls(), 1);
  EXPECT_EQ(hosts->byObjCalls(), 0);

  auto given = std::make_shared<const hostRecord>(hostRecord{"given"});
  auto supplied = std::make_shared<const hostRecord>(hostRecord{"supplied"});
  std::vector<pcommon::RsrcId> asked;
  pool->RegisterObjSupplier([&](const pcommon::RsrcId& rid) -> statsprovider::Attributes {
    asked.push_back(rid);
    // An empty record from the supplier counts as none.
    if (rid == host3) return nullptr;
    return supplied;
  });

  // A record of its own wins over the supplier.
  auto [p2, err2] = pool->GetByObj(host2, given, usage::CounterRefresher);
  ASSERT_FALSE(err2);
  EXPECT_FALSE(p2->ListQueries(kCtx).err);
  // The factory receives the very pointer that was handed over, not a copy of the record.
  EXPECT_EQ(hosts->lastRecord().Get<hostRecord>(), given);
  EXPECT_TRUE(asked.empty());

  // Without one, the supplier's; a supplier without a record leaves the id.
  auto [p3, err3] = pool->GetByObj({"HOST", "host-4", "moid"}, nullptr, usage::Generic);
  ASSERT_FALSE(err3);
  EXPECT_FALSE(p3->ListQueries(kCtx).err);
  EXPECT_EQ(hosts->lastRecord().Get<hostRecord>(), supplied);
  EXPECT_FALSE(proxy(*pool, host3)->ListQueries(kCtx).err);
  EXPECT_EQ(asked, (std::vector<pcommon::RsrcId>{{"HOST", "host-4", "moid"}, host3}));
  // By record: host-2 with its own and host-4 with the supplier's. By id: host-1 before there was
  // a supplier, and host-3, for which the supplier had nothing.
  EXPECT_EQ(hosts->byObjCalls(), 2);
  EXPECT_EQ(hosts->byRsrcIdCalls(), 2);
}

class PolicyTest : public poolTest {
 protected:
  // Replaces both inputs of the two-lanes policy: the limit is fixed at 2000, so 90 % is 1800, and
  // the load is whatever the test last stored in `load`. Both are read at every decision, so a
  // test may set the load after the pool has started.
  std::shared_ptr<ProviderProxyPool> startWithLoad(PolicyType policy) {
    return start({hosts}, std::move(policy), kCtx, [&](Configuration& c) {
      c.MaxResourceSupplier = [] { return uint64_t{2000}; };
      c.ResourcesInUse = [&] { return load.load(); };
    });
  }

  std::shared_ptr<fakeFactory> hosts = std::make_shared<fakeFactory>("HOST", true);
  std::atomic<int64_t> load{0};
};

TEST_F(PolicyTest, TwoLanesAdmitsEverythingBelowNinetyPercent) {
  auto pool = startWithLoad("two-lanes");
  // Exactly 90 % of 2000, the edge at which no category may be refused yet.
  load = 1800;
  for (int u = 0; u <= 5; ++u) {
    SCOPED_TRACE(u);
    auto p = proxy(*pool, host1, static_cast<usage::ProviderProxyUsage>(u));
    EXPECT_FALSE(p->ListQueries(kCtx).err);
  }
}

TEST_F(PolicyTest, TwoLanesRefusesAllButSamplingAtTheLimit) {
  auto pool = startWithLoad("two-lanes");
  load = 2000;
  const double fabricated = metric("propool:fabricated");

  auto [result, err] = proxy(*pool, host1, usage::QueryController)->ExecuteQuery(kCtx, "q1");
  EXPECT_EQ(err.Text(), "Request rejected by proxy pool policy");
  EXPECT_TRUE(err.Is(RequestRejectedByProxyPoolError()));
  ASSERT_NE(err.As<ProxyPoolError>(), nullptr);
  EXPECT_EQ(err.As<ProxyPoolError>()->Type, "Request rejected by proxy pool policy");
  // The refusal comes before any object is made or any provider is called, and the check below
  // shows that it is not logged either.
  EXPECT_EQ(metric("propool:fabricated"), fabricated);
  EXPECT_TRUE(hosts->callers().empty());
  EXPECT_EQ(logLine("Request rejected"), "");

  // Nothing was counted as in use by the refused call: a held call shows only itself.
  hosts->hold();
  auto sampling = proxy(*pool, host1, usage::SamplingManager);
  auto admitted = std::async(std::launch::async, [&] { return sampling->ListQueries(kCtx).err; });
  hosts->waitEntered(1);
  EXPECT_EQ(metric("propool:in_use"), 1);
  EXPECT_EQ(metric("propool:usage_sampling_manager"), 1);
  EXPECT_EQ(metric("propool:usage_query_controller"), 0);
  hosts->releaseAll();
  EXPECT_FALSE(admitted.get());
}

TEST_F(PolicyTest, TwoLanesAdmitsFewerAboveNinetyPercent) {
  auto pool = startWithLoad("two-lanes");
  // (1850 - 1800) / (2000 - 1800) = 0.25, so about three quarters of the calls should pass.
  load = 1850;  // a quarter of the way from 1800 to 2000
  auto p = proxy(*pool, host1, usage::CounterRefresher);
  int admitted = 0;
  for (int i = 0; i < 10000; ++i) {
    if (!p->ListQueries(kCtx).err) ++admitted;
  }
  // Around 7500 of the 10000 calls are expected; the bounds leave 500 on each side for chance.
  EXPECT_GT(admitted, 7000);
  EXPECT_LT(admitted, 8000);
}

TEST_F(PolicyTest, FreeForAllAdmitsEverythingAtAnyLoad) {
  auto pool = startWithLoad("free-for-all");
  // Far above the limit of 2000, which this policy must ignore.
  load = 1000000;
  for (int u = 0; u <= 5; ++u) {
    auto p = proxy(*pool, host1, static_cast<usage::ProviderProxyUsage>(u));
    EXPECT_FALSE(p->ListQueries(kCtx).err);
  }
}

TEST_F(PolicyTest, TheDefaultLoadCountsCallsHoldingObjects) {
  auto exclusive = std::make_shared<fakeFactory>("HOST", false);
  // Only the limit is replaced. ResourcesInUse stays empty, so the policy sees the pool's own
  // load.
  auto pool = start({exclusive}, "two-lanes", kCtx,
                    [](Configuration& c) { c.MaxResourceSupplier = [] { return uint64_t{2}; }; });
  auto sampling = proxy(*pool, host1, usage::SamplingManager);
  exclusive->hold();
  auto a = std::async(std::launch::async, [&] { return sampling->ListQueries(kCtx).err; });
  auto b = std::async(std::launch::async, [&] { return sampling->ListQueries(kCtx).err; });
  // The load is now 2 calls holding objects plus 0 stored, which equals the limit. After the
  // release it is 0 plus 2, so the refusal has to hold in both states.
  exclusive->waitEntered(2);

  // Two objects lent against a limit of 2: the sampling lane alone goes on.
  EXPECT_EQ(proxy(*pool, host2, usage::QueryController)->ListQueries(kCtx).err,
            RequestRejectedByProxyPoolError());
  exclusive->releaseAll();
  EXPECT_FALSE(a.get());
  EXPECT_FALSE(b.get());
  EXPECT_EQ(CountStored(*pool).n, 2);
  // Two objects stored count the same.
  EXPECT_EQ(proxy(*pool, host2, usage::QueryController)->ListQueries(kCtx).err,
            RequestRejectedByProxyPoolError());
  // Sampling is still admitted at the limit.
  EXPECT_FALSE(sampling->ListQueries(kCtx).err);
}

TEST_F(PolicyTest, AnUnreadableLimitPanicsIntoTheCallersRecovery) {
  auto pool = start({hosts}, "two-lanes", kCtx, [](Configuration& c) {
    // Stands in for a limit that cannot be read; the pool calls it while deciding on admission, on
    // the thread of the calling task.
    c.MaxResourceSupplier = []() -> uint64_t { throw base::Panic("getrlimit: bad address"); };
  });
  auto p = proxy(*pool, host1, usage::QueryController);
  bool actionCalled = false;

  // The recovery wrapper catches the panic and runs the action, so the exception does not reach
  // the test itself.
  util::recoverable::Func([&] { std::ignore = p->ListQueries(kCtx); },
                          [&] { actionCalled = true; })();

  EXPECT_TRUE(actionCalled);
  EXPECT_TRUE(hosts->callers().empty());
  // The panic came before the call was counted, so there is nothing to undo.
  EXPECT_EQ(metric("propool:in_use"), 0);
  // The sampling lane never reads the limit.
  EXPECT_FALSE(proxy(*pool, host1, usage::SamplingManager)->ListQueries(kCtx).err);
}

}  // namespace
}  // namespace peldor::propool
