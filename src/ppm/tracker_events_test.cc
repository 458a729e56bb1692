/*
 * Feeds batches of host tracker events to a running manager and checks their effect on the view,
 * the stored rows, the events sent to subscribers, the metrics and the log. The fixture starts
 * each test with two known hosts and a finished first refresh. From there the tests cover each
 * kind of event, hosts read from the inventory, slow reads, store failures and a batch that meets
 * a refresh. Batches are handled on other threads, so the tests wait for an event, a log line or a
 * state before checking what follows from it.
 */
#include <string>
#include <vector>

#include "ppm/ppm_test_util.h"

namespace peldor::ppm {
namespace {

// Makes an event that passes the manager's filters for resource type and provider; a test that
// wants it ignored changes the field afterwards.
pcommon::TrackerEvent HostEvent(pcommon::TrackerEventType kind, const std::string& moid) {
  return pcommon::NewTrackerEvent(kind, HostId(moid), true, std::nullopt, std::nullopt);
}

class TrackerEventsTest : public PpmTest {
 protected:
  // Starts with h1 and h2 stored and listed by the inventory.
  void SetUp() override {
    // Stored before StartManager, so both hosts are loaded as known providers and cause no event
    // for a new one.
    h1_ = Seed(MakeHost("h1", 1));
    h2_ = Seed(MakeHost("h2", 1));
    inventory_->SetHosts({MakeHost("h1", 1), MakeHost("h2", 1)});
    StartManager();
    // A batch that arrives during a refresh is dropped, so the first refresh has to be over before
    // a test feeds its own.
    NextRefresh(false);
    ASSERT_TRUE(handles_.join.hostTrackerListenerInPlace.Wait(Deadline()));
    EXPECT_TRUE(tracker_->filter.load());
    ASSERT_TRUE(Drain().empty());
  }

  dbs::DbID h1_ = 0;
  dbs::DbID h2_ = 0;
};

// The metrics belong to the process and not to the manager, so earlier tests may have raised them.
// The test compares against the values read at its start.
TEST_F(TrackerEventsTest, EachKindChangesTheView) {
  const double handled = Metric("ppm:host_tracker_event_count");
  const double ignored = Metric("ppm:host_tracker_event_ignored_count");

  // Kind 1 marks temporarily unavailable; kind 0 brings it back.
  Feed({HostEvent(pcommon::TEventTempUnavailable, "h1")});
  ASSERT_TRUE(Eventually([&] { return !handles_.manager->IsAvailable(HostId("h1")); }));
  Feed({HostEvent(pcommon::TEventAvailable, "h1")});
  // Both events are read only now, and their order shows that the two changes were announced as
  // they were fed.
  std::optional<Event> e = NextEvent();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Type(), ProviderTemporarilyUnavailable);
  e = NextEvent();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Type(), ProviderAvailable);
  EXPECT_TRUE(handles_.manager->IsAvailable(HostId("h1")));

  // Kind 2 removes the provider and its row.
  Feed({HostEvent(pcommon::TEventUnavailable, "h2")});
  e = NextEvent();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Type(), ProviderRemoved);
  EXPECT_EQ(e->RsrcID(), HostId("h2"));
  EXPECT_FALSE(handles_.manager->GetByRsrcID(HostId("h2")).has_value());
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].Id, h1_);

  // Kind 3 of a known host replaces the stored and the viewed record, silently.
  const slthelper::Host moved = MakeHost("h1", 1, "10.9.9.9");
  inventory_->SetHost("h1", moved);
  Feed({HostEvent(pcommon::TEventAttributeUpdate, "h1")});
  // A change of attributes sends no event, so the view itself is polled until the new address
  // shows.
  ASSERT_TRUE(Eventually([&] {
    return handles_.manager->GetByRsrcID(HostId("h1"))->AsSLTHost() == moved.DeepCopy();
  }));
  EXPECT_EQ(Rows()[0].Metadata, moved.ToJson());
  auto attrs = handles_.manager->GetAttributesByRsrcID(HostId("h1")).Get<slthelper::Host>();
  ASSERT_NE(attrs, nullptr);
  EXPECT_EQ(attrs->IPs, moved.IPs);
  // h2 was removed above, so it has no attributes to give.
  EXPECT_FALSE(static_cast<bool>(handles_.manager->GetAttributesByRsrcID(HostId("h2"))));

  // Ignored: kind 3 of an unknown host, another resource type, a non-provider event, an
  // unknown kind. Kinds 1 and 2 of unknown hosts are handled without effect.
  pcommon::TrackerEvent vm = HostEvent(pcommon::TEventAvailable, "vm-1");
  vm.ObjectID.RsrcType = pcommon::RsrcTypeVM;
  pcommon::TrackerEvent notProvider = HostEvent(pcommon::TEventAvailable, "h1");
  notProvider.IsProvider = false;
  Feed({HostEvent(pcommon::TEventAttributeUpdate, "h7"), vm, notProvider,
        HostEvent(static_cast<pcommon::TrackerEventType>(9), "h1"),
        HostEvent(pcommon::TEventTempUnavailable, "h8"),
        HostEvent(pcommon::TEventUnavailable, "h8")});
  // Of these six events four are ignored: the update for h7, the VM, the non-provider and kind 9.
  // The two for h8 count as handled, and with the four fed earlier (kinds 1, 0, 2 and 3) that
  // makes 6.
  ASSERT_TRUE(Eventually([&] {
    return Metric("ppm:host_tracker_event_ignored_count") == ignored + 4 &&
           Metric("ppm:host_tracker_event_count") == handled + 6;
  }));
  EXPECT_TRUE(Logged("Received attribute update event for unknown provider"));
  EXPECT_TRUE(Logged("Received unexpected resource in event. Ignoring."));
  EXPECT_TRUE(Logged("Received non-provider event. Ignoring."));
  EXPECT_TRUE(Logged("Received unexpected event from entity tracker"));
  EXPECT_TRUE(Logged("Received temp-unavailable event for unkown provider"));
  EXPECT_TRUE(Logged("Received Unavailable for non-existing provider"));
  // Neither the ignored events nor those for the unknown h8 reach subscribers, and h1 keeps the
  // only row.
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Rows().size(), 1u);
}

// New hosts must first be read from the inventory, so their events come after the changes that
// need no read. A host that cannot be read is logged and left out, without holding back the others
// of its batch.
TEST_F(TrackerEventsTest, AHostLearnedFromTheTrackerIsStoredAfterTheLoop) {
  const slthelper::Host h3 = MakeHost("h3", 1);
  inventory_->SetHost("h3", h3);
  inventory_->SetHost("h4", std::nullopt);  // not served
  // The removal of h2 comes first although it follows in the batch.
  Feed({HostEvent(pcommon::TEventAvailable, "h3"), HostEvent(pcommon::TEventAvailable, "h4"),
        HostEvent(pcommon::TEventUnavailable, "h2")});
  std::optional<Event> e = NextEvent();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Type(), ProviderRemoved);
  e = NextEvent();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Type(), ProviderNew);
  EXPECT_EQ(e->RsrcID(), HostId("h3"));
  // The failure of h4 is awaited before the rows are read, so that both reads are settled.
  ASSERT_TRUE(Eventually([&] { return Logged("Future did not get host from inventory"); }));
  std::optional<Provider> p = handles_.manager->GetByRsrcID(HostId("h3"));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->AsSLTHost(), h3);
  std::vector<std::string> ids;
  for (const dbs::Provider& row : Rows()) ids.push_back(row.RsrcId.IdValue);
  // h2's row is gone, h3's is added, and h4 has left none.
  EXPECT_EQ(ids, (std::vector<std::string>{"h1", "h3"}));
  EXPECT_EQ(signals_.load(), 0);
}

TEST_F(TrackerEventsTest, AHostReadSlowerThanTwoSecondsStoresNothing) {
  inventory_->SetHost("h3", MakeHost("h3", 1));
  inventory_->HoldHostReads(true);
  // Taken before the batch is sent, so the comparison below shows that the batch was seen while
  // its host read was still held.
  const int batches = BatchesSeen();
  ASSERT_TRUE(tracker_->ch.TrySend({HostEvent(pcommon::TEventAvailable, "h3")}));
  ASSERT_TRUE(Eventually([&] { return inventory_->HostReadsWaiting() == 1; }));
  EXPECT_GT(BatchesSeen(), batches);
  // Moves the test clock past the two-second limit while the read is still held, so the wait gives
  // up without two real seconds passing.
  clock_.Advance(3s);
  ASSERT_TRUE(Eventually([&] { return Logged("Future did not get host from inventory"); }));
  // Lets the held read finish only after the time-out has been logged.
  inventory_->HoldHostReads(false);
  EXPECT_FALSE(handles_.manager->GetByRsrcID(HostId("h3")).has_value());
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_TRUE(Drain().empty());
}

// The store is written before the view: when the write fails, the view keeps the old host, so the
// two still agree.
TEST_F(TrackerEventsTest, AFailedMetadataUpdateKeepsTheOldRecord) {
  inventory_->SetHost("h1", MakeHost("h1", 1, "10.9.9.9"));
  gate_->Fail("UpdateProviderMetadata", base::Error::New("store down"));
  Feed({HostEvent(pcommon::TEventAttributeUpdate, "h1")});
  // The log line marks the end of the failed attempt; without this wait the old record could be
  // seen merely because the event had not been handled yet.
  ASSERT_TRUE(Eventually([&] { return Logged("Failed to update provider metadata"); }));
  EXPECT_EQ(handles_.manager->GetByRsrcID(HostId("h1"))->AsSLTHost(), MakeHost("h1", 1));
}

TEST_F(TrackerEventsTest, ABatchDuringARefreshIsDropped) {
  const double ignored = Metric("ppm:host_tracker_event_ignored_count");
  // With the host listing held, the refresh that starts next cannot finish, which keeps it under
  // way while the batch is fed.
  inventory_->HoldHosts(true);
  const int calls = inventory_->HostListCalls();
  // A further listing call proves that a refresh has begun; feeding earlier could let the batch
  // through.
  ASSERT_TRUE(RunClockUntil([&] { return inventory_->HostListCalls() > calls; }));
  Feed({HostEvent(pcommon::TEventUnavailable, "h1"), HostEvent(pcommon::TEventUnavailable, "h2")});
  EXPECT_TRUE(Logged("Ignoring events while sync refresh is ongoing"));
  EXPECT_TRUE(Logged("\"num-dropped\": 2"));
  // The batch is dropped as a whole, and each of its two events counts as ignored.
  EXPECT_EQ(Metric("ppm:host_tracker_event_ignored_count"), ignored + 2);
  inventory_->HoldHosts(false);
  // Handling the batch would have removed both hosts; all of them are still in the view and in the
  // store.
  EXPECT_EQ(handles_.manager->GetAll().size(), 2u);
  EXPECT_EQ(Rows().size(), 2u);
}

// Unlike a failed metadata update, a failed delete does not stop the change: the provider leaves
// the view and subscribers are told, while the store's error is only logged.
TEST_F(TrackerEventsTest, AFailedDeleteStillRemovesAndAnnounces) {
  gate_->Fail("DeleteProviders", base::Error::New("store down"));
  Feed({HostEvent(pcommon::TEventUnavailable, "h1")});
  std::optional<Event> e = NextEvent();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Type(), ProviderRemoved);
  EXPECT_TRUE(Logged("Problem deleting providers from database"));
  EXPECT_FALSE(handles_.manager->GetByRsrcID(HostId("h1")).has_value());
}

}  // namespace
}  // namespace peldor::ppm
