// The event channel when nobody reads it, the end of the component, and many callers at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "prm/prm_test_fixture.h"
#include "testing/metric_values.h"

namespace peldor::prm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fills the channel exactly: Register takes its own two lists out again, then 500 empty
// registrations offer one list for each of the two type managers, 500 * 2 = 1000, which is the
// capacity.
TEST_F(PrmTest, AListFindingTheChannelFullIsDroppedAndCounted) {
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  ASSERT_EQ(Register({VmId("vm-1")}).size(), 2u);
  for (int i = 0; i < 500; ++i) handles_.registrar->RegisterRsrcs({});
  ASSERT_TRUE(Eventually([&] { return events_.Len() == 1000; }));

  const double lists = testing::MetricValue("prm:VM:resource_events_list_dropped_count");
  const double events = testing::MetricValue("prm:VM:resource_events_dropped_count");
  // vm-1 is served by one host, so the list that finds no room holds a single event, and both
  // counters rise by 1 over the readings taken just before.
  handles_.registrar->UnregisterRsrcs({VmId("vm-1")});
  EXPECT_EQ(testing::MetricValue("prm:VM:resource_events_list_dropped_count"), lists + 1);
  EXPECT_EQ(testing::MetricValue("prm:VM:resource_events_dropped_count"), events + 1);
  EXPECT_TRUE(Logged("Dropped ResourceEvents as the ResourceManager channel is full"))
      << log_.Text();
  EXPECT_TRUE(Logged(R"("rType": "VM")"));
  EXPECT_EQ(events_.Len(), 1000u);
}

TEST_F(PrmTest, CancellationEndsTheTasksClosesTheChannelAndLetsGoOfTheTrackers) {
  cancel_();
  ASSERT_TRUE(handles_.stopped.Wait());
  // Received with a background context, because the test's own is already cancelled and could end
  // the wait before the channel's state is seen. Nothing was registered, so no list comes ahead of
  // the close.
  base::RecvResult<ResourceEventList> got = events_.Recv(base::Context::Background());
  EXPECT_EQ(got.status, base::RecvStatus::kClosed);
  // The fixture's start functions capture the fixture and not the pointer, so the copies of the
  // config add nothing to this count.
  EXPECT_EQ(vmTracker_.use_count(), 1) << "only the test holds the tracker now";
  EXPECT_EQ(dvsTracker_.use_count(), 1);
  EXPECT_TRUE(Logged("ResourceManager cancelled")) << log_.Text();
}

TEST_F(PrmTest, ARegistrationWhoseReadReturnsAfterCancellationOffersNothing) {
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  inventory_->HoldReads();
  handles_.registrar->RegisterRsrcs({VmId("vm-1")});
  // Waits until the read is really inside the inventory. Cancelling earlier could drop the
  // registration while it is still queued, and the case under test would not occur.
  ASSERT_TRUE(Eventually([&] { return inventory_->Reads().size() == 1; }));
  ASSERT_EQ(NextLists(1).size(), 1u) << "the switch manager's empty list";
  cancel_();
  inventory_->Release();
  ASSERT_TRUE(Eventually([&] { return inventory_->Returned() == 1; }));
  handles_ = {};  // joins the registration
  EXPECT_FALSE(events_.TryRecv().has_value());
  EXPECT_TRUE(events_.IsClosed());
  // Without this check an offer that was made and refused would look the same as no offer at all.
  EXPECT_FALSE(Logged("Dropped ResourceEvents")) << log_.Text();
}

TEST_F(PrmTest, ATrackerClosingItsChannelEndsOnlyItsTask) {
  vmTracker_->ch.Close();
  ASSERT_TRUE(Eventually([&] { return Logged("TrackerEvent channel closed"); })) << log_.Text();
  EXPECT_TRUE(Logged(R"("rType": "VM")"));
  // The count falls to 1 when the type manager lets go of its tracker, although the component
  // itself is still running.
  ASSERT_TRUE(Eventually([&] { return vmTracker_.use_count() == 1; }));
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  EXPECT_EQ(Register({VmId("vm-1")}).size(), 2u) << "registration goes on";
  EXPECT_FALSE(handles_.stopped.IsClosed());
}

// The VM type manager is started before the DVS one, so the panic comes while the first is already
// set up; unwinding out of Start has to end it again.
TEST(PrmStartTrackers, AMissingTrackerStopsTheStart) {
  Config config;
  base::FakeClock clock;
  config.Clock = &clock;
  config.StartVmTracker = [](const base::Context&, std::shared_ptr<slthelper::SLTInventoryHelper>,
                             util::recoverable::ActionOnPanic) {
    return std::make_shared<FedTracker>();
  };
  config.StartDvsTracker = [](const base::Context&, std::shared_ptr<slthelper::SLTInventoryHelper>,
                              util::recoverable::ActionOnPanic) {
    return std::shared_ptr<slthelper::EntityTracker>();
  };
  try {
    Handles h = Start(
        base::Context::Background(), std::make_shared<ScriptedInventory>(), [] {}, config);
    ADD_FAILURE() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_THAT(p.what(), ::testing::HasSubstr("No tracker event channel for rType: DVS"));
  }
}

// Many threads convert and look up while registrations, unregistrations, tracker lists and
// refreshes change the data; every answer stays consistent with some state of it.
TEST_F(PrmTest, ConversionsAndLookupsRunBesideEveryChange) {
  constexpr int kMachines = 64;
  std::vector<pcommon::RsrcId> machines;
  std::vector<pcommon::RsrcId> bridges;
  for (int i = 0; i < kMachines; ++i) {
    const std::string n = std::to_string(i);
    // The machine's id and its bridge id share the number n, which lets the readers check a pair
    // without a table. The hosts repeat every four machines: vm-5 is on h1 and has bridge id u-5.
    inventory_->SetVm("vm-" + n, {HostId("h" + std::to_string(i % 4)), "u-" + n});
    machines.push_back(VmId("vm-" + n));
    bridges.push_back(VmBridge("u-" + n));
  }

  std::atomic<bool> done = false;
  // Keeps emptying the event channel, so that the type managers go on finding room while the
  // readers run.
  std::thread consumer([&] {
    while (!done) {
      if (!events_.TryRecv()) std::this_thread::sleep_for(1ms);
    }
  });
  std::atomic<int> wrong = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 16; ++t) {
    readers.emplace_back([&, t] {
      ResourceManager& rm = *handles_.manager;
      for (int round = 0; round < 300; ++round) {
        RidToRidMap from = rm.FromBridgeID(bridges);
        for (const auto& [bridge, id] : from) {
          // Cutting "u-" and "vm-" must leave the same number: u-17 and vm-17 both give 17. Ids
          // missing from the answer are not counted as wrong, since a machine may be unregistered
          // at that moment.
          if (bridge.IdValue.substr(2) != id.IdValue.substr(3)) ++wrong;
        }
        RidToRidMap to = rm.ToBridgeID(machines);
        for (const auto& [id, bridge] : to) {
          if (bridge.IdValue.substr(2) != id.IdValue.substr(3)) ++wrong;
        }
        // The offset by t makes the threads look at different machines in the same round: in round
        // 63, thread 3 takes (63 + 3) % 64 = 2.
        const pcommon::RsrcId& vm = machines[static_cast<std::size_t>((round + t) % kMachines)];
        for (const pcommon::RsrcId& host : rm.GetProvidersForResource(vm)) {
          std::ignore = rm.GetRelevantFCRsForProvider(host);
        }
        std::ignore = rm.RsrcsPresent(machines);
        std::ignore = rm.IsSchemeConversionNeeded(&vm);
      }
    });
  }
  for (int round = 0; round < 40; ++round) {
    handles_.registrar->RegisterRsrcs(machines);
    // A full tracker channel drops the list, as the tracker itself would.
    vmTracker_->ch.TrySend(
        {pcommon::NewTrackerEvent(pcommon::TEventAttributeUpdate, machines[round % kMachines],
                                  false, HostId("h0"), HostId("h9"))});
    // Rounds 0, 10, 20 and 30 each move the clock by one full refresh interval.
    if (round % 10 == 0) clock_.Advance(600s);
    // Only vm-0 to vm-7 are taken out, and the next round registers them again, so these eight
    // come and go while the other 56 are never unregistered.
    handles_.registrar->UnregisterRsrcs({machines[static_cast<std::size_t>(round % 8)]});
  }
  // The readers are joined before done is set, so the consumer drains for as long as they run;
  // joining it before setting done would wait for ever.
  for (std::thread& r : readers) r.join();
  done = true;
  consumer.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace peldor::prm
