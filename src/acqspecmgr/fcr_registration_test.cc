// The registration of first-class resources and the advice loop: the manager over the in-memory
// store, the real query-predicate handler over a scripted inventory, a recording registrar and
// a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager_test_util.h"
#include "acqspecmgr/sqlite_store_test_util.h"
#include "plogger/log_capture.h"
#include "qphandler/vms_of_hosts_test_util.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::acqspecmgr::testutil {
namespace {

using namespace std::chrono_literals;
using peldor::testing::Eventually;
using peldor::testing::LineOf;
using qphandler::testutil::Host;
using qphandler::testutil::Vm;
using qphandler::testutil::Vms;
using qphandler::testutil::VmsOfHostsInventory;
using Call = RecordingRegistrar::Call;

// Starts from HostSpec to keep the other fields it fills in; the host named here is replaced with
// the given resources.
dbs::AcqSpec SpecOf(std::vector<dbs::ResourceIdSpec> resources) {
  dbs::AcqSpec s = HostSpec("unused");
  s.Resources = std::move(resources);
  return s;
}
dbs::AcqSpec VmSpec(const std::string& vm) { return SpecOf({Rsrc("VM", vm)}); }
// The pair that goes to the query-predicate handler: a host together with all its machines, as
// opposed to one machine alone, which goes straight to the registrar.
dbs::AcqSpec AllVmsSpec(const std::string& host) {
  return SpecOf({Rsrc("HOST", host), Rsrc("VM", "", "ALL")});
}

// Advice holds its machines in sets, so lists made from it are compared without regard to order.
pcommon::RsrcIdSet SetOf(const std::vector<pcommon::RsrcId>& ids) {
  return {ids.begin(), ids.end()};
}

// The manager with a way to wait until no change or advice is being applied.
class probedMgr final : public acqSpecMgr {
 public:
  using acqSpecMgr::acqSpecMgr;
  // Changes and advice are applied under muxAcqSpecs, so once the write lock is granted, whatever
  // held it has finished. The lock is dropped again at once.
  void Settle() { base::WriteGuard lock(muxAcqSpecs); }
};

// Joins a manager to the real query-predicate handler and to doubles for the inventory and the
// registrar. A test adds or deletes specs, moves the clock to start an advice cycle, then reads
// what the inventory was asked and what the registrar was told.
class Registration {
 public:
  explicit Registration(std::shared_ptr<dataaccess::AcqSpecDataInterface> store)
      : h(std::move(store)) {
    // `inventory` and `registrar` are declared after `h` but already exist here, as the members
    // are initialized before the constructor's body runs. Both must be in the harness before
    // Start() makes the config from it.
    h.qpHandler = qphandler::New(inventory, qphandler::hostVmsInventoryFetchTimeout, h.clock);
    h.registrar = registrar;
  }

  // Starts the manager and waits for its first expiry pass.
  bool Start(base::Context ctx = base::Context::Background()) {
    const uint64_t passes = Harness::ExpiryPasses();
    Handles handles = start(h.MakeConfig(std::move(ctx)), [this](const Config& c) {
      auto m = std::make_shared<probedMgr>(c);
      // Kept as a plain pointer because Settle() is not part of the interface `manager` offers; it
      // owns nothing.
      probed = m.get();
      return m;
    });
    manager = handles.manager;
    if (manager == nullptr) return false;
    EXPECT_TRUE(Harness::WaitExpiryPasses(passes + 1));
    return true;
  }
  dbs::DbID Add(dbs::AcqSpec spec) {
    auto [id, err] = manager->Add(spec);
    EXPECT_FALSE(err) << err.Text();
    return id;
  }
  void Delete(dbs::DbID id) { EXPECT_FALSE(manager->DeleteByDbID(id)); }
  // Waits until the registrar has had `n` calls.
  std::vector<Call> WaitCalls(std::size_t n) {
    // Waits for at least `n` calls, so a test that wants an exact number has to check it itself.
    EXPECT_TRUE(Eventually([&] { return registrar->Calls().size() >= n; }))
        << registrar->Calls().size() << " calls";
    return registrar->Calls();
  }

  Harness h;
  std::shared_ptr<VmsOfHostsInventory> inventory = std::make_shared<VmsOfHostsInventory>();
  std::shared_ptr<RecordingRegistrar> registrar = std::make_shared<RecordingRegistrar>();
  std::shared_ptr<Interface> manager;
  probedMgr* probed = nullptr;
};

TEST(FcrRegistration, AMachineIsRegisteredAloneAndAHostNotAtAll) {
  Registration r(SqliteCore());
  ASSERT_TRUE(r.Start());
  r.Add(VmSpec("vm-9"));
  r.Add(HostSpec("h-4"));
  // A cycle set with no delay would start on this step, so a host passed on by mistake would show
  // up as an inventory call below.
  r.h.clock.Advance(0s);
  r.probed->Settle();
  const std::vector<Call> calls = r.registrar->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "register");
  EXPECT_EQ(calls[0].ids, std::vector{Vm("vm-9")});
  EXPECT_TRUE(r.inventory->Calls().empty());
}

TEST(FcrRegistration, AHostWithAllItsMachinesIsAdvisedAndReleasedUnlessNamed) {
  Registration r(SqliteCore());
  ASSERT_TRUE(r.Start());
  r.inventory->List("h-4", Vms({"vm-1", "vm-2"}));
  const dbs::DbID allVms = r.Add(AllVmsSpec("h-4"));
  EXPECT_TRUE(r.inventory->Calls().empty()) << "the cycle waits for the clock";
  // The registration sets the advice timer to zero, but on a fake clock it fires only when the
  // clock is advanced, even by nothing.
  r.h.clock.Advance(0s);
  std::vector<Call> calls = r.WaitCalls(1);
  EXPECT_EQ(r.inventory->Calls().at(0).hosts, std::vector{Host("h-4")});
  EXPECT_EQ(calls[0].op, "register");
  EXPECT_EQ(SetOf(calls[0].ids), Vms({"vm-1", "vm-2"}));

  // vm-1 named on its own while h-4 holds it: unregistering it leaves it to the host.
  dbs::DbID vmSpec = r.Add(VmSpec("vm-1"));
  r.Delete(vmSpec);
  calls = r.WaitCalls(3);
  EXPECT_EQ(calls[1].op, "register");
  EXPECT_EQ(calls[2].op, "unregister");
  // The registrar is still called, but with an empty list: FilterUnregFCRs took out vm-1 because
  // h-4 holds it.
  EXPECT_TRUE(calls[2].ids.empty());
  EXPECT_EQ(r.registrar->Held(), Vms({"vm-1", "vm-2"}));

  // Deleting the host's spec releases its machines but the one another spec still names.
  r.Add(VmSpec("vm-1"));
  r.Delete(allVms);
  // The fourth call registered vm-1 again for its own spec. The fifth comes from the advice to
  // unregister both machines, from which _handleAdvice drops vm-1 because an active spec names it.
  calls = r.WaitCalls(5);
  EXPECT_EQ(calls[4].op, "unregister");
  EXPECT_EQ(calls[4].ids, std::vector{Vm("vm-2")});
  EXPECT_EQ(r.registrar->Held(), Vms({"vm-1"}));
}

TEST(FcrRegistration, FcrSpecsThatFitNoRegistrationAreLoggedAndSkipped) {
  Registration r(SqliteCore());
  ASSERT_TRUE(r.Start());
  plogger::LogCapture log(Loggers());
  peldor::testing::MetricDeltas deltas({"acqspecmgr:unsupported_fcr_combination_count"});
  // Two resources are an acceptable length, but the handler has no id for a host with a switch, so
  // this one is logged and counted.
  r.Add(SpecOf({Rsrc("HOST", "h-4"), Rsrc("DVS", "d-1")}));
  // Three resources fail on length before the handler is asked: logged, but not counted, which is
  // why the delta below is 1 and not 2.
  r.Add(SpecOf({Rsrc("HOST", "h-4"), Rsrc("VM", "vm-1"), Rsrc("DVS", "d-1")}));
  const std::string text = log.Text();
  EXPECT_TRUE(
      Has(LineOf(text, "Unsupported combination of FCRs in the RsrcSpec for FCR Registration"),
          "ERROR"))
      << text;
  EXPECT_EQ(deltas.Delta("acqspecmgr:unsupported_fcr_combination_count"), 1);
  EXPECT_TRUE(Has(LineOf(text, "Unsupported length of the RsrcSpec for FCR Registration"),
                  "\"Length of rSpec\": 3"))
      << text;
  r.h.clock.Advance(0s);
  r.probed->Settle();
  EXPECT_TRUE(r.registrar->Calls().empty());
  EXPECT_TRUE(r.inventory->Calls().empty());
  EXPECT_EQ(r.manager->RetrieveAll().value.size(), 2u) << "both specs stay stored";
}

TEST(FcrRegistration, CyclesFollowTheIntervalAndAHostRegisteredMidCycleWaitsForTheNext) {
  Registration r(SqliteCore());
  ASSERT_TRUE(r.Start());
  r.inventory->List("h-4", Vms({"vm-1"}));
  r.inventory->List("h-5", Vms({"vm-5"}));
  r.Add(AllVmsSpec("h-4"));
  const base::Time began = r.h.clock.Now();
  // Holds the inventory's answer back, so the first cycle is still under way when h-5 is added.
  // The advice timer has fired by then, so its Stop() reports nothing pending and the timer is not
  // set for h-5.
  r.inventory->Hold();
  r.h.clock.Advance(0s);
  ASSERT_TRUE(r.inventory->WaitCalls(1));
  r.Add(AllVmsSpec("h-5"));
  r.inventory->Release();
  std::vector<Call> calls = r.WaitCalls(1);
  // The registrar is told while the advice is still being applied; this lets that finish before
  // the clock moves.
  r.probed->Settle();
  EXPECT_EQ(SetOf(calls[0].ids), Vms({"vm-1"}));
  EXPECT_EQ(r.inventory->Calls()[0].hosts, std::vector{Host("h-4")});
  EXPECT_EQ(r.inventory->Calls()[0].deadline, began + 60s);

  // Moved in two steps so that a cycle starting too early would show: one begun at 599 s would
  // carry a deadline of 659 s instead of the 660 s expected below.
  r.h.clock.Advance(599s);
  r.h.clock.Advance(1s);
  ASSERT_TRUE(r.inventory->WaitCalls(2));
  const VmsOfHostsInventory::Call second = r.inventory->Calls()[1];
  EXPECT_EQ(second.deadline, began + 600s + 60s) << "the second cycle is due 600 s after the first";
  EXPECT_EQ(SetOf(second.hosts), (pcommon::RsrcIdSet{Host("h-4"), Host("h-5")}));
  calls = r.WaitCalls(2);
  // Both hosts were asked about, but vm-1 is registered already, so only vm-5 is new.
  EXPECT_EQ(calls[1].ids, std::vector{Vm("vm-5")});
}

TEST(FcrRegistration, ARestartAdvisesAtOnceAndTheEndOfTheContextStopsTheLoop) {
  std::shared_ptr<dataaccess::CoreDataAccessInterface> store = SqliteCore();
  {
    Registration first(store);
    ASSERT_TRUE(first.Start());
    // The clock is not moved here, so no cycle runs for this spec before the first manager is
    // gone; the second has to learn of h-4 from the store.
    first.Add(AllVmsSpec("h-4"));
  }
  Registration r(store);
  r.inventory->List("h-4", Vms({"vm-1"}));
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  ASSERT_TRUE(r.Start(ctx));
  r.h.clock.Advance(0s);
  std::vector<Call> calls = r.WaitCalls(1);
  EXPECT_EQ(calls[0].ids, std::vector{Vm("vm-1")});

  // Lets the first cycle's advice be applied in full before the context ends.
  r.probed->Settle();
  cancel();
  // The loop stops the advice timer as it ends.
  r.h.clock.BlockUntilPendingAtMost(0);
  // With the loop ended and its timer stopped, the registration finds no pending timer to bring
  // forward, so neither step of the clock below starts a cycle.
  r.Add(AllVmsSpec("h-5"));
  r.h.clock.Advance(0s);
  r.h.clock.Advance(600s);
  r.probed->Settle();
  EXPECT_EQ(r.inventory->Calls().size(), 1u);
}

TEST(FcrRegistration, AStoreErrorCountsAsNotNamed) {
  GatedSqlite store;
  Registration r(store.core);
  ASSERT_TRUE(r.Start());
  r.inventory->List("h-4", Vms({"vm-1", "vm-2"}));
  const dbs::DbID allVms = r.Add(AllVmsSpec("h-4"));
  r.h.clock.Advance(0s);
  r.WaitCalls(1);
  // vm-1 is now named by a spec of its own, which would keep it registered if the store could be
  // read.
  r.Add(VmSpec("vm-1"));

  plogger::LogCapture log(Loggers());
  // The first read looks for the next spec to expire (the deleted one was timed), the second for
  // another spec of the same resources, the third for specs that still name the machines.
  store.gate->Fail("GetAcqSpecs", base::Error::New("cache down"), 3);
  r.Delete(allVms);
  const std::vector<Call> calls = r.WaitCalls(3);
  EXPECT_EQ(calls[2].op, "unregister");
  // Without the list of active specs nothing counts as still named, so both machines are released,
  // vm-1 among them.
  EXPECT_EQ(SetOf(calls[2].ids), Vms({"vm-1", "vm-2"}));
  const std::string line = LineOf(log.Text(), "Error retrieving acqSpecs.");
  EXPECT_TRUE(Has(line, "WARN") && Has(line, "cache down")) << log.Text();
}

// Eight threads add and delete specs while a ninth moves the clock from cycle to cycle. No final
// state is compared; the test asks that each change succeeds and that all threads come to an end.
TEST(FcrRegistration, ManyThreadsChangingSpecsWhileCyclesRun) {
  Registration r(SqliteCore());
  ASSERT_TRUE(r.Start());
  for (int h = 0; h < 4; ++h) {
    r.inventory->List("h-" + std::to_string(h), Vms({("vm-" + std::to_string(h)).c_str()}));
  }
  std::atomic<bool> done{false};
  // Paced, so the fake time stays far inside the clock's range however slowly the workers run
  // (an instrumented build let it run past the year 2262).
  std::thread ticking([&] {
    while (!done) {
      r.h.clock.Advance(600s);
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      // Seeded with the thread's number, so a thread makes the same choices on each run, though
      // the threads interleave differently.
      std::minstd_rand random(t);
      std::vector<dbs::DbID> mine;
      for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(random() % 4);
        // Deletes roughly one time in three, and only specs this thread added, so no two threads
        // delete the same one.
        if (!mine.empty() && random() % 3 == 0) {
          EXPECT_FALSE(r.manager->DeleteByDbID(mine.back()));
          mine.pop_back();
          continue;
        }
        // Every spec differs from the stored ones by its counter.
        dbs::AcqSpec spec = random() % 2 == 0 ? AllVmsSpec("h-" + n) : VmSpec("vm-" + n);
        // Thread 3 at step 17 writes c3.17, a value no other thread or step produces.
        spec.Counters.Cidmid.CID = "c" + std::to_string(t) + "." + std::to_string(i);
        mine.push_back(r.Add(std::move(spec)));
      }
    });
  }
  for (std::thread& w : workers) w.join();
  // Set only after the workers have joined, so cycles keep running for as long as specs change.
  done = true;
  ticking.join();
  r.probed->Settle();
}

}  // namespace
}  // namespace peldor::acqspecmgr::testutil
