// The trackers' events: converted, applied to registered resources, dropped while a refresh runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "prm/prm_test_fixture.h"
#include "testing/metric_values.h"

namespace peldor::prm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// In the move tests `provider` is the host the resource leaves and `provider2` the one it goes to;
// the other kinds of event pass `provider` alone, or null to leave out what the conversion needs.
pcommon::TrackerEvent Event(pcommon::TrackerEventType kind, pcommon::RsrcId object,
                            std::optional<pcommon::RsrcId> provider,
                            std::optional<pcommon::RsrcId> provider2 = std::nullopt) {
  return pcommon::NewTrackerEvent(kind, std::move(object), false, std::move(provider),
                                  std::move(provider2));
}

// Starts each test with vm-1 and dvs-1 both registered on h1, so that a test can tell a change to
// one of them from a change to the other on the same host.
class TrackerEventsTest : public PrmTest {
 protected:
  TrackerEventsTest() {
    inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
    inventory_->SetDvs("dvs-1", {{HostId("h1")}, "d-1"});
    EXPECT_EQ(Register({VmId("vm-1"), DvsId("dvs-1")}).size(), 2u);
  }

  // Feeds the batch to the tracker and answers the one list it makes.
  ResourceEventList Feed(FedTracker& tracker, slthelper::trackerEventBatch batch) {
    EXPECT_TRUE(tracker.ch.TrySend(std::move(batch)));
    std::vector<ResourceEventList> lists = NextLists(1);
    // If no list comes, the answer is one made-up event without a resource, so a test that expects
    // an empty list fails instead of passing on silence.
    return lists.empty() ? ResourceEventList{{ResourceTempUnavailable, {}, {}}} : lists[0];
  }
};

// No batch is fed here: the fixture's set-up alone has to leave both filters set.
TEST_F(TrackerEventsTest, TheTrackersAreClaimedAndLetFlow) {
  EXPECT_TRUE(vmTracker_->filter);
  EXPECT_TRUE(dvsTracker_->filter);
}

TEST_F(TrackerEventsTest, AMoveRemapsTheMachine) {
  // One update with two hosts becomes two events, and ElementsAre fixes their order: first vm-1
  // leaves h1, then it appears on h2.
  EXPECT_THAT(Feed(*vmTracker_, {Event(pcommon::TEventAttributeUpdate, VmId("vm-1"), HostId("h1"),
                                       HostId("h2"))}),
              ElementsAre(ResourceEvent{ResourceUnavailable, VmId("vm-1"), HostId("h1")},
                          ResourceEvent{ResourceAvailable, VmId("vm-1"), HostId("h2")}));
  ResourceManager& rm = *handles_.manager;
  EXPECT_THAT(rm.GetProvidersForResource(VmId("vm-1")), ElementsAre(HostId("h2")));
  // The map from host to resources has to follow as well: h2 gains vm-1, and h1 keeps dvs-1 but no
  // longer lists vm-1.
  EXPECT_THAT(rm.GetRelevantFCRsForProvider(HostId("h2")), UnorderedElementsAre(VmId("vm-1")));
  EXPECT_THAT(rm.GetRelevantFCRsForProvider(HostId("h1")), UnorderedElementsAre(DvsId("dvs-1")));
}

TEST_F(TrackerEventsTest, AnEventThatDoesNotConvertIsCountedAndTheRestHandled) {
  // The counters are read first and compared by difference, so counts left by earlier tests in the
  // same process do not matter.
  const double vmFailures = testing::MetricValue("prm:VM:event_conversion_failure_count");
  const double dvsFailures = testing::MetricValue("prm:DVS:event_conversion_failure_count");
  // Of three events one survives: the tracker of machines does not take TEventAvailable, and the
  // second event has no host. That makes two failures, while the third still takes vm-1 off h1,
  // its one host.
  EXPECT_THAT(Feed(*vmTracker_, {Event(pcommon::TEventAvailable, VmId("vm-1"), HostId("h1")),
                                 Event(pcommon::TEventUnavailable, VmId("vm-1"), std::nullopt),
                                 Event(pcommon::TEventUnavailable, VmId("vm-1"), HostId("h1"))}),
              ElementsAre(ResourceEvent{ResourceUnavailable, VmId("vm-1"), HostId("h1")}));
  EXPECT_TRUE(Logged("Unsupported TrackerEvent type received: 0")) << log_.Text();
  EXPECT_TRUE(Logged("TrackerEvent for VM: vm-1 lacks mandatory information")) << log_.Text();
  EXPECT_EQ(testing::MetricValue("prm:VM:event_conversion_failure_count"), vmFailures + 2);
  EXPECT_THAT(handles_.manager->GetProvidersForResource(VmId("vm-1")), IsEmpty());

  // For switches the accepted kinds differ: TEventAvailable converts and TEventAttributeUpdate
  // does not. dvs-2 was never registered, yet its event without a host counts as a failure, so
  // conversion comes before the check for registration.
  EXPECT_THAT(Feed(*dvsTracker_, {Event(pcommon::TEventUnavailable, DvsId("dvs-2"), std::nullopt),
                                  Event(pcommon::TEventAttributeUpdate, DvsId("dvs-1"),
                                        HostId("h1"), HostId("h2")),
                                  Event(pcommon::TEventAvailable, DvsId("dvs-1"), HostId("h3"))}),
              ElementsAre(ResourceEvent{ResourceAvailable, DvsId("dvs-1"), HostId("h3")}));
  EXPECT_TRUE(Logged("TrackerEvent for Dvs: dvs-2 lacks mandatory information")) << log_.Text();
  EXPECT_TRUE(Logged("Unsupported TrackerEvent type received: 3")) << log_.Text();
  EXPECT_EQ(testing::MetricValue("prm:DVS:event_conversion_failure_count"), dvsFailures + 2);
  // An available event adds a host to those the switch has: h3 joins h1 and does not replace it.
  EXPECT_THAT(handles_.manager->GetProvidersForResource(DvsId("dvs-1")),
              UnorderedElementsAre(HostId("h1"), HostId("h3")));
}

TEST_F(TrackerEventsTest, EventsOfResourcesNotRegisteredAreDropped) {
  inventory_->HoldReads();
  handles_.registrar->RegisterRsrcs({VmId("vm-2")});
  // Two reads belong to the fixture's registration and the third to vm-2, which now stays in
  // progress because its read is held.
  ASSERT_TRUE(Eventually([&] { return inventory_->Reads().size() == 3; }));
  // This list has to be taken off first. Otherwise Feed would answer it in place of its own, and
  // as it is empty too, the check below would prove nothing.
  ASSERT_EQ(NextLists(1).size(), 1u) << "the switch manager's empty registration";
  EXPECT_THAT(
      Feed(*vmTracker_,
           {Event(pcommon::TEventAttributeUpdate, VmId("vm-9"), HostId("h1"), HostId("h2")),
            Event(pcommon::TEventAttributeUpdate, VmId("vm-2"), HostId("h1"), HostId("h2"))}),
      IsEmpty())
      << "nobody registered vm-9; vm-2 is still in progress";
  inventory_->Release();
}

TEST_F(TrackerEventsTest, AListArrivingDuringARefreshIsDropped) {
  inventory_->HoldReads();
  PassRefreshPeriod();
  // The fixture's two reads and one for each refresh make four. Waiting for them ensures that the
  // refreshes are under way when the batch arrives.
  ASSERT_TRUE(Eventually([&] { return inventory_->Reads().size() == 4; })) << "both refreshes read";
  // Sent directly and not through Feed, which would wait for a list that a dropped batch does not
  // make.
  ASSERT_TRUE(vmTracker_->ch.TrySend(
      {Event(pcommon::TEventAttributeUpdate, VmId("vm-1"), HostId("h1"), HostId("h2"))}));
  // The reads may be released only after the drop is logged; if the refresh ended earlier, the
  // move could be applied.
  ASSERT_TRUE(Eventually([&] { return Logged("Dropped ResourceEvents as lock is unavailable"); }))
      << log_.Text();
  EXPECT_TRUE(Logged(R"("rType": "VM")")) << log_.Text();
  inventory_->Release();
  // These two lists come from the refreshes. Both are empty because the inventory still has vm-1
  // and dvs-1 on h1.
  std::vector<ResourceEventList> lists = NextLists(2);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], IsEmpty());
  EXPECT_THAT(lists[1], IsEmpty());
  EXPECT_THAT(handles_.manager->GetProvidersForResource(VmId("vm-1")), ElementsAre(HostId("h1")));
}

}  // namespace
}  // namespace peldor::prm
