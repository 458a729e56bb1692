// The handler through its interface, over a scripted inventory and a fake clock.
#include "qphandler/qphandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "plogger/log_capture.h"
#include "qphandler/logger.h"
#include "qphandler/vms_of_hosts_test_util.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::qphandler {
namespace {

using namespace std::chrono_literals;
using testutil::Host;
using testutil::Vm;
using testutil::Vms;
using testutil::VmsOfHostsInventory;

// The predicate defaults to the one for a single named resource, so the test tables spell it out
// only for the all-machines entry.
dbs::ResourceIdSpec Entry(pcommon::RsrcId id, std::string predicate = "EQUAL") {
  return {std::move(id), std::move(predicate)};
}

const dbs::ResourceIdSpec kAllVms = Entry({"VM", "", "moid"}, "ALL");

bool Has(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

// Each test gets its own handler, inventory and clock, but the metrics are found by name and
// outlive a test. Tests therefore compare values before and after instead of expecting totals.
class HandlerTest : public ::testing::Test {
 protected:
  void RegisterHosts(std::initializer_list<const char*> hosts, const QPHandlerID& id = AllVmsQP) {
    handler->RegisterQP({{id, ids(hosts)}});
  }
  AdviceToRsrcsMap UnregisterHosts(std::initializer_list<const char*> hosts,
                                   const QPHandlerID& id = AllVmsQP) {
    return handler->UnregisterQP({{id, ids(hosts)}});
  }
  // Builds the host ids in the given order, with duplicates kept.
  static std::vector<pcommon::RsrcId> ids(std::initializer_list<const char*> hosts) {
    std::vector<pcommon::RsrcId> out;
    for (const char* host : hosts) out.push_back(Host(host));
    return out;
  }
  // The advice of one cycle; both keys must be there.
  std::pair<pcommon::RsrcIdSet, pcommon::RsrcIdSet> Cycle() {
    AdviceToRsrcsMap advice = handler->GetAdvice(base::Context::Background());
    EXPECT_EQ(advice.size(), 2u);
    EXPECT_TRUE(advice.contains(Register) && advice.contains(Unregister));
    // Indexing would add a missing key without notice, so the two checks above have to come first.
    return {advice[Register], advice[Unregister]};
  }

  // The order of these members matters: the handler is built from the other two and keeps a
  // reference to the clock, so it must be declared last and thereby destroyed first.
  base::FakeClock clock;
  std::shared_ptr<VmsOfHostsInventory> inventory = std::make_shared<VmsOfHostsInventory>();
  std::shared_ptr<QPHandler> handler = New(inventory, hostVmsInventoryFetchTimeout, clock);
};

TEST(QPHandlerNew, LogsTheHandlersItCreates) {
  // The capture has to start before New, because both lines are written while the handler is being
  // constructed.
  plogger::LogCapture log(Loggers());
  std::ignore = New(std::make_shared<VmsOfHostsInventory>());
  const std::string text = log.Text();
  EXPECT_TRUE(Has(testing::LineOf(text, "Created AllVmsQP Handler"), "DEBUG")) << text;
  EXPECT_TRUE(Has(testing::LineOf(text, "Created QueryPredicate Handler"), "INFO")) << text;
}

TEST_F(HandlerTest, GetQPHandlerIDAcceptsAHostWithAllItsMachinesOnly) {
  const dbs::ResourceIdSpec host = Entry(Host("h-4"));
  struct Case {
    const char* name;
    dbs::ResourceSpec fcrSpec;
    bool allVms;
  };
  // The refused rows each break one condition: a wrong type beside the host, a first entry that is
  // not a usable host, a count other than two, or no spec at all. The accepted rows show that
  // order does not matter.
  const Case cases[] = {
      {"host, all machines", std::vector{host, kAllVms}, true},
      {"all machines, host", std::vector{kAllVms, host}, true},
      {"host, one machine", std::vector{host, Entry(Vm("vm-1"))}, true},
      {"host, switch", std::vector{host, Entry({"DVS", "d-1", "moid"})}, false},
      {"one machine", std::vector{Entry(Vm("vm-1"))}, false},
      {"host without id", std::vector{Entry({"HOST", "", "moid"}), kAllVms}, false},
      {"agent, all machines", std::vector{Entry({"OBS", "o-1", "moid"}), kAllVms}, false},
      {"two hosts", std::vector{host, Entry(Host("h-5"))}, false},
      {"three entries", std::vector{host, kAllVms, Entry(Vm("vm-1"))}, false},
      {"absent", std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::optional<QPHandlerID> id = handler->GetQPHandlerID(c.fcrSpec);
    EXPECT_EQ(id.has_value(), c.allVms) << c.name;
    // Guards the access to the optional, so a row that fails the check above is reported and the
    // remaining rows still run.
    if (id) {
      EXPECT_EQ(*id, AllVmsQP) << c.name;
    }
  }
}

TEST_F(HandlerTest, EachCycleAdvisesTheDifferenceToTheLastRead) {
  RegisterHosts({"h-4"});
  inventory->List("h-4", Vms({"vm-1", "vm-2"}));
  auto [reg, unreg] = Cycle();
  EXPECT_EQ(reg, Vms({"vm-1", "vm-2"}));
  EXPECT_TRUE(unreg.empty());

  // vm-2 is in both listings and is advised neither way; vm-3 is new and vm-1 has gone.
  inventory->List("h-4", Vms({"vm-2", "vm-3"}));
  std::tie(reg, unreg) = Cycle();
  EXPECT_EQ(reg, Vms({"vm-3"}));
  EXPECT_EQ(unreg, Vms({"vm-1"}));

  // The listing is unchanged since the last cycle, so the difference is empty, yet the inventory
  // is still asked; that makes the three calls expected below.
  std::tie(reg, unreg) = Cycle();
  EXPECT_TRUE(reg.empty() && unreg.empty());
  ASSERT_EQ(inventory->Calls().size(), 3u);
  EXPECT_EQ(inventory->Calls()[0].hosts, std::vector{Host("h-4")});
}

TEST_F(HandlerTest, MachinesMovedBetweenRegisteredHostsAreAdvisedNeitherWay) {
  RegisterHosts({"h-4", "h-5"});
  inventory->List("h-4", Vms({"vm-1"}));
  inventory->List("h-5", Vms({"vm-2"}));
  std::ignore = Cycle();

  // The two machines swap hosts and vm-9 is new. Compared host by host, vm-1, vm-2 and vm-9 would
  // be registered and vm-1 and vm-2 unregistered; the two that appear on both sides cancel out.
  inventory->List("h-4", Vms({"vm-2", "vm-9"}));
  inventory->List("h-5", Vms({"vm-1"}));
  // Read after the first cycle, since that cycle also records a value, a zero, in this summary.
  const testing::SummaryTotals before =
      testing::SummaryTotalsOf("qphandler:contradictory_advice_summary");
  auto [reg, unreg] = Cycle();
  const testing::SummaryTotals after =
      testing::SummaryTotalsOf("qphandler:contradictory_advice_summary");
  EXPECT_EQ(reg, Vms({"vm-9"}));
  EXPECT_TRUE(unreg.empty());
  // One cycle records one value, and that value is the 2 machines dropped from both sets.
  EXPECT_EQ(after.count - before.count, 1u);
  EXPECT_EQ(after.sum - before.sum, 2);
}

TEST_F(HandlerTest, AHostNoLongerListedLeavesButOneNeverAnsweredForWaits) {
  RegisterHosts({"h-4", "h-5"});
  inventory->List("h-4", Vms({"vm-1", "vm-2"}));
  // Only h-4 is listed at this point, so h-5 stays registered without a set.
  std::ignore = Cycle();

  inventory->Unlist("h-4");
  auto [reg, unreg] = Cycle();
  EXPECT_TRUE(reg.empty());
  EXPECT_EQ(unreg, Vms({"vm-1", "vm-2"}));
  // The machines left together with their host, so vm-1 is held by nobody and passes the filter.
  EXPECT_EQ(handler->FilterUnregFCRs({Vm("vm-1")}), std::vector{Vm("vm-1")});

  // h-4 is gone from the handler; h-5, never answered for, is still asked about.
  std::ignore = Cycle();
  EXPECT_EQ(inventory->Calls().back().hosts, std::vector{Host("h-5")});
  // h-5 was registered once, at the start, and its entry has lasted through three cycles without
  // an answer.
  inventory->List("h-5", Vms({"vm-7"}));
  std::tie(reg, unreg) = Cycle();
  EXPECT_EQ(reg, Vms({"vm-7"}));
}

TEST_F(HandlerTest, WithoutHostsACycleAsksNothing) {
  auto [reg, unreg] = Cycle();
  EXPECT_TRUE(reg.empty() && unreg.empty());
  // Registering and unregistering before any read leaves the map empty again, so this cycle ends
  // before the inventory is reached, just like the first.
  RegisterHosts({"h-4"});
  UnregisterHosts({"h-4"});
  std::tie(reg, unreg) = Cycle();
  EXPECT_TRUE(reg.empty() && unreg.empty());
  EXPECT_TRUE(inventory->Calls().empty());
}

TEST_F(HandlerTest, AFailedReadIsLoggedCountedAndChangesNoSet) {
  RegisterHosts({"h-4"});
  inventory->List("h-4", Vms({"vm-1"}));
  std::ignore = Cycle();

  plogger::LogCapture log(Loggers());
  testing::MetricDeltas deltas({"qphandler:inventory_fetch_failure_count"});
  inventory->FailWith(base::Error::New("session lost"));
  // The listing changes while reads fail, so any use of it by the failed cycle would show up as
  // advice or as a changed set.
  inventory->List("h-4", Vms({"vm-2"}));
  auto [reg, unreg] = Cycle();
  EXPECT_TRUE(reg.empty() && unreg.empty());
  EXPECT_EQ(deltas.Delta("qphandler:inventory_fetch_failure_count"), 1);
  const std::string line = testing::LineOf(log.Text(), "Error while fetching VmsOfHosts");
  EXPECT_TRUE(Has(line, "ERROR") && Has(line, "session lost")) << log.Text();
  // vm-1 is still held after the failure, so the filter keeps it back.
  EXPECT_TRUE(handler->FilterUnregFCRs({Vm("vm-1")}).empty());

  // An empty error makes reads succeed again. The difference is now taken against the last good
  // read, vm-1, so the change missed by the failed cycle is advised in full.
  inventory->FailWith({});
  std::tie(reg, unreg) = Cycle();
  EXPECT_EQ(reg, Vms({"vm-2"}));
  EXPECT_EQ(unreg, Vms({"vm-1"}));
}

TEST_F(HandlerTest, TheReadEndsAtTheFetchTimeOut) {
  RegisterHosts({"h-4"});
  // The fake clock moves only when the test advances it, so the deadline can be compared exactly.
  const base::Time began = clock.Now();
  std::ignore = Cycle();
  ASSERT_EQ(inventory->Calls().size(), 1u);
  EXPECT_EQ(inventory->Calls()[0].deadline, began + 60s);

  // A read that does not answer gives up when its time is up.
  inventory->List("h-4", Vms({"vm-1"}));
  inventory->Hold();
  testing::MetricDeltas deltas({"qphandler:inventory_fetch_failure_count"});
  AdviceToRsrcsMap advice;
  std::thread cycle([&] { advice = handler->GetAdvice(base::Context::Background()); });
  // Waits for the second call in all, the first being the cycle above. The clock must not move
  // before that: a deadline set after the advance would lie another 60 seconds ahead, and the join
  // below would never return.
  ASSERT_TRUE(inventory->WaitCalls(2));
  clock.Advance(60s);
  // The thread writes `advice`, so it must have ended before the checks read it.
  cycle.join();
  EXPECT_TRUE(advice[Register].empty());
  EXPECT_EQ(deltas.Delta("qphandler:inventory_fetch_failure_count"), 1);
}

TEST_F(HandlerTest, AHostUnregisteredDuringTheReadGivesNoAdvice) {
  RegisterHosts({"h-4", "h-5"});
  inventory->List("h-4", Vms({"vm-1"}));
  inventory->List("h-5", Vms({"vm-2"}));
  // Keeps the read open, so that the unregistration below falls between the copying of the host
  // list and the comparison.
  inventory->Hold();
  testing::MetricDeltas deltas({"qphandler:host_unreg_before_rpc_returns_count"});
  AdviceToRsrcsMap advice;
  std::thread cycle([&] { advice = handler->GetAdvice(base::Context::Background()); });
  ASSERT_TRUE(inventory->WaitCalls(1));
  // This returns while the read is still held back, which works only because a cycle holds no lock
  // during the read. No set has been stored for h-4 yet, so there is nothing to unregister.
  AdviceToRsrcsMap unregistered = UnregisterHosts({"h-4"});
  EXPECT_TRUE(unregistered[Unregister].empty());
  inventory->Release();
  cycle.join();
  // The answer covers both hosts, but h-4 is no longer in the map: its vm-1 is skipped and counted
  // once, while h-5 is handled as usual.
  EXPECT_EQ(advice[Register], Vms({"vm-2"}));
  EXPECT_TRUE(advice[Unregister].empty());
  EXPECT_EQ(deltas.Delta("qphandler:host_unreg_before_rpc_returns_count"), 1);
}

TEST_F(HandlerTest, AHostRegisteredTwiceIsHeldOnceAndUnregisteredOnce) {
  RegisterHosts({"h-4"});
  inventory->List("h-4", Vms({"vm-1"}));
  std::ignore = Cycle();
  RegisterHosts({"h-4"});
  auto [reg, unreg] = Cycle();
  EXPECT_TRUE(reg.empty()) << "a second registration keeps the machines read";
  // The host appears once in the request, although it was registered twice.
  EXPECT_EQ(inventory->Calls().back().hosts, std::vector{Host("h-4")});

  // Taken after the cycles, because they update this summary as well as the unregistration does.
  const testing::SummaryTotals before =
      testing::SummaryTotalsOf("qphandler:unregistration_advice_summary");
  AdviceToRsrcsMap advice = UnregisterHosts({"h-4"});
  EXPECT_EQ(advice.size(), 2u);
  EXPECT_TRUE(advice[Register].empty());
  EXPECT_EQ(advice[Unregister], Vms({"vm-1"}));
  const testing::SummaryTotals after =
      testing::SummaryTotalsOf("qphandler:unregistration_advice_summary");
  EXPECT_EQ(after.count - before.count, 1u);
  EXPECT_EQ(after.sum - before.sum, 1);
  // One unregistration undoes both registrations, so a second finds no host and advises nothing.
  EXPECT_TRUE(UnregisterHosts({"h-4"})[Unregister].empty());
}

TEST_F(HandlerTest, AnUnsupportedPairIsLoggedAndCounted) {
  plogger::LogCapture log(Loggers());
  testing::MetricDeltas deltas({"qphandler:unsupported_qphandler_registration_count",
                                "qphandler:unsupported_qphandler_unregistration_count"});
  // The resource type is one the handler knows, but the key is the pair, so another predicate
  // finds no type handler.
  const QPHandlerID equalVm{"EQUAL", "VM"};
  RegisterHosts({"h-4"}, equalVm);
  AdviceToRsrcsMap advice = UnregisterHosts({"h-4"}, equalVm);
  EXPECT_EQ(advice.size(), 2u);
  EXPECT_EQ(deltas.Delta("qphandler:unsupported_qphandler_registration_count"), 1);
  EXPECT_EQ(deltas.Delta("qphandler:unsupported_qphandler_unregistration_count"), 1);
  const std::vector<std::string> lines = testing::LinesOf(
      log.Text(),
      "This QueryPredicate-ResourceType combo is not supported by the QueryPredicateHandler");
  // One line comes from the registration and one from the unregistration.
  ASSERT_EQ(lines.size(), 2u) << log.Text();
  EXPECT_TRUE(Has(lines[0], "\"QueryPredicate\": \"EQUAL\"") && Has(lines[0], "\"rType\": \"VM\""))
      << lines[0];
  // The host given under the unsupported pair was not stored anywhere, so the cycle has nothing to
  // ask about.
  std::ignore = Cycle();
  EXPECT_TRUE(inventory->Calls().empty());
}

TEST_F(HandlerTest, FilterUnregFCRsDropsWhatARegisteredHostHolds) {
  RegisterHosts({"h-4"});
  inventory->List("h-4", Vms({"vm-1", "vm-2"}));
  // Only vm-1 will be held. The others are two machines the host does not list and a resource of
  // another type, placed around it to show that the order is kept.
  const std::vector<pcommon::RsrcId> asked = {
      Vm("vm-3"), Vm("vm-1"), {"DVS", "d-1", "moid"}, Vm("vm-4")};
  EXPECT_EQ(handler->FilterUnregFCRs(asked), asked) << "nothing is held before the first read";
  std::ignore = Cycle();
  EXPECT_EQ(handler->FilterUnregFCRs(asked),
            (std::vector<pcommon::RsrcId>{Vm("vm-3"), {"DVS", "d-1", "moid"}, Vm("vm-4")}));
  // Matched exactly: another scheme is another resource.
  EXPECT_EQ(handler->FilterUnregFCRs({{"VM", "vm-1", "uuid"}}).size(), 1u);
}

TEST_F(HandlerTest, ManyThreadsRegisteringAndFilteringWhileCyclesRun) {
  // Each host lists a machine of its own and one that all four share, so threads working on
  // different hosts still touch a common machine.
  for (int h = 0; h < 4; ++h) {
    inventory->List("h-" + std::to_string(h),
                    Vms({("vm-" + std::to_string(h)).c_str(), "vm-shared"}));
  }
  std::atomic<bool> done{false};
  std::thread cycles([&] {
    while (!done) std::ignore = handler->GetAdvice(base::Context::Background());
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the other
    // captures outlive the threads, which are joined below.
    workers.emplace_back([&, t] {
      std::minstd_rand random(t);
      for (int i = 0; i < 300; ++i) {
        const std::vector<pcommon::RsrcId> host = {Host("h-" + std::to_string(random() % 4))};
        // Each of the 8 workers makes 300 calls, spread at random over registering, unregistering
        // and filtering on four hosts, so 2400 calls compete with the cycles.
        switch (random() % 3) {
          case 0:
            handler->RegisterQP({{AllVmsQP, host}});
            break;
          case 1:
            std::ignore = handler->UnregisterQP({{AllVmsQP, host}});
            break;
          default:
            std::ignore = handler->FilterUnregFCRs({Vm("vm-1"), Vm("vm-shared")});
        }
      }
    });
  }
  // The workers are joined before the flag is set, so cycles keep running for as long as there is
  // work to collide with.
  for (std::thread& w : workers) w.join();
  done = true;
  cycles.join();
  // Whatever is left registered, one more cycle settles and a second advises nothing new.
  std::ignore = Cycle();
  // The listings never change in this test, so once a cycle has stored them for the hosts left,
  // the next comparison has to come out empty.
  auto [reg, unreg] = Cycle();
  EXPECT_TRUE(reg.empty() && unreg.empty());
}

}  // namespace
}  // namespace peldor::qphandler
