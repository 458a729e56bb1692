/*
 * Runs the whole manager against an inventory, store and clock that the tests control, and checks
 * what a refresh leaves in the rows, the view, the events, the log and the metrics. A test sets
 * the host list, lets a refresh pass and then drains the events, so each check sees only what
 * happened since the last drain. NextRefresh gets true where the refresh finds new providers, and
 * so signals the counter refresher, and false elsewhere.
 */
#include <string>
#include <vector>

#include "ppm/ppm_test_util.h"

namespace peldor::ppm {
namespace {

// Keeps the order of the events, so comparing the result checks their order as well as their
// types.
std::vector<int> Types(const std::vector<Event>& events) {
  std::vector<int> types;
  for (const Event& e : events) types.push_back(e.Type());
  return types;
}

// Follows two hosts through four refreshes. Hosts made with 1 are available and those made with 2
// temporarily unavailable, so at first only h1 is stored.
TEST_F(PpmTest, ARefreshStoresAvailableHostsAndTracksTheirAvailability) {
  const slthelper::Host h1 = MakeHost("h1", 1);
  inventory_->SetHosts({h1, MakeHost("h2", 2)});
  StartManager();
  NextRefresh(true);

  std::vector<dbs::Provider> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].RsrcId, HostId("h1"));
  EXPECT_EQ(rows[0].SourceDirectory, "{}");
  EXPECT_EQ(rows[0].Metadata, h1.ToJson());
  EXPECT_EQ(rows[0].TrackingSn, 0);
  std::vector<Event> events = Drain();
  ASSERT_EQ(Types(events), (std::vector<int>{ProviderNew}));
  EXPECT_EQ(events[0].RsrcID(), HostId("h1"));
  EXPECT_EQ(handles_.manager->GetDbID(HostId("h1")), rows[0].Id);
  EXPECT_EQ(handles_.manager->GetRsrcID(rows[0].Id), HostId("h1"));
  EXPECT_TRUE(
      Logged("Ignoring previously unknown Provider because it is currently Temporarily "
             "Unavailable"));
  // A host that was ignored leaves no trace: the lookups give 0, an empty id or no value.
  EXPECT_EQ(handles_.manager->GetDbID(HostId("h2")), 0);
  EXPECT_TRUE(handles_.manager->GetRsrcID(rows[0].Id + 1).IsEmpty());
  EXPECT_FALSE(handles_.manager->GetByRsrcID(HostId("h2")).has_value());
  EXPECT_FALSE(handles_.manager->GetByDbID(rows[0].Id + 1).has_value());
  // The signal is sent once per refresh that found new providers, not once per provider.
  EXPECT_EQ(signals_.load(), 1);
  EXPECT_EQ(SignalOffers(), 1);

  // h2 is back; h1 goes temporarily unavailable.
  inventory_->SetHosts({MakeHost("h1", 2), MakeHost("h2", 1)});
  NextRefresh(true);
  events = Drain();
  // The order comes from the refresh, not from the host list: availability changes are sent while
  // the hosts are visited, new providers only after that loop.
  ASSERT_EQ(Types(events), (std::vector<int>{ProviderTemporarilyUnavailable, ProviderNew}));
  EXPECT_EQ(events[0].RsrcID(), HostId("h1"));
  EXPECT_EQ(events[1].RsrcID(), HostId("h2"));
  // h1 keeps its row and its place in the view while it is temporarily unavailable, so both hosts
  // count.
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_FALSE(handles_.manager->IsAvailable(HostId("h1")));
  EXPECT_TRUE(handles_.manager->GetByRsrcID(HostId("h1")).has_value());
  EXPECT_EQ(handles_.manager->GetAll().size(), 2u);
  EXPECT_EQ(signals_.load(), 2);

  // Still temporarily unavailable: nothing new; then available again.
  NextRefresh(false);
  // h1 is marked a second time here, but only a change of availability produces an event.
  EXPECT_TRUE(Drain().empty());
  inventory_->SetHosts({MakeHost("h1", 1), MakeHost("h2", 1)});
  NextRefresh(false);
  events = Drain();
  ASSERT_EQ(Types(events), (std::vector<int>{ProviderAvailable}));
  EXPECT_EQ(events[0].RsrcID(), HostId("h1"));
  EXPECT_TRUE(handles_.manager->IsAvailable(HostId("h1")));
  // The stored record of a known host is not refreshed by a refresh.
  EXPECT_EQ(handles_.manager->GetByRsrcID(HostId("h1"))->AsSLTHost(), h1);
  // h1 came back but was already known, so the counter refresher is not signaled again.
  EXPECT_EQ(signals_.load(), 2);
}

TEST_F(PpmTest, AFailingInventoryChangesNothing) {
  inventory_->SetHosts({MakeHost("h1", 1)});
  StartManager();
  NextRefresh(true);
  ASSERT_EQ(Drain().size(), 1u);

  const double failures = Metric("ppm:inventory_failure_count");
  const int begun = RefreshesBegun();
  // The list is emptied as well, so h1 would be removed if the failure were taken for an empty
  // reply.
  inventory_->SetHosts({});
  inventory_->FailHosts(true);
  // Waits for the log line too, because a refresh counts as begun before its inventory read has
  // failed.
  ASSERT_TRUE(RunClockUntil(
      [&] { return RefreshesBegun() > begun && Logged("Error interacting with slt-inventory"); }));
  // The clock may have run a further failing refresh before the check saw the first.
  EXPECT_GE(Metric("ppm:inventory_failure_count"), failures + 1);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(handles_.manager->GetAll().size(), 1u);
}

// A list that comes too late must be treated like a failed read: the refresh goes on without one
// and changes nothing.
TEST_F(PpmTest, AnInventorySlowerThanTheTimeOutChangesNothing) {
  config_.ExternalOpTimeout = 30s;
  inventory_->SetHosts({MakeHost("h1", 1)});
  StartManager();
  NextRefresh(true);
  ASSERT_EQ(Drain().size(), 1u);

  // The held reply would be an empty list, so accepting it would remove h1.
  inventory_->SetHosts({});
  inventory_->HoldHosts(true);
  const int begun = RefreshesBegun();
  const int calls = inventory_->HostListCalls();
  // Makes sure that the refresh is already waiting on the inventory before the clock is run past
  // the 30 s.
  ASSERT_TRUE(RunClockUntil([&] { return inventory_->HostListCalls() > calls; }));
  // The refresh waits for the list while the clock runs past the time-out.
  ASSERT_TRUE(RunClockUntil([&] { return Logged("\"number-hosts\": 0"); }));
  EXPECT_GT(RefreshesBegun(), begun);
  inventory_->HoldHosts(false);
  EXPECT_TRUE(Drain().empty());
  // The log shows 0 hosts for a missing list and for an empty one alike. That h1 is still stored
  // is what proves the list was missing.
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(handles_.manager->GetAll().size(), 1u);
}

// The counterpart of the two tests above: a reply that arrives and is empty is believed, and both
// providers go.
TEST_F(PpmTest, AnEmptyHostListRemovesEveryProvider) {
  inventory_->SetHosts({MakeHost("h1", 1), MakeHost("h2", 1)});
  StartManager();
  NextRefresh(true);
  ASSERT_EQ(Drain().size(), 2u);

  // The metrics are read just before the refresh and compared as differences, so earlier counts do
  // not matter.
  const double noHosts = Metric("ppm:no_hosts_reply_count");
  const double ghosts = Metric("ppm:ghosts_removed_view_count");
  const double ghostRows = Metric("ppm:ghosts_removed_dbs_count");
  inventory_->SetHosts({});
  NextRefresh(false);
  EXPECT_EQ(Metric("ppm:no_hosts_reply_count"), noHosts + 1);
  EXPECT_EQ(Metric("ppm:ghosts_removed_view_count"), ghosts + 2);
  EXPECT_EQ(Metric("ppm:ghosts_removed_dbs_count"), ghostRows + 2);
  EXPECT_EQ(Types(Drain()), (std::vector<int>{ProviderRemoved, ProviderRemoved}));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(handles_.manager->GetAll().empty());
  // This number is the count of rows that the database reported as deleted.
  EXPECT_TRUE(Logged("\"total\": 2"));
}

TEST_F(PpmTest, CancellingDuringARefreshRemovesNothing) {
  inventory_->SetHosts({MakeHost("h1", 1)});
  StartManager();
  NextRefresh(true);
  ASSERT_EQ(Drain().size(), 1u);

  // h1 is gone and two hosts are new; the context ends while the first of them is stored.
  inventory_->SetHosts({MakeHost("h2", 1), MakeHost("h3", 1)});
  // Stops the refresh inside its first insert, which fixes the moment of cancellation between h2
  // and h3.
  gate_->Hold("InsertProvider");
  // The clock needs its own thread, because this one blocks in NextEntered until the refresh that
  // the clock has to trigger reaches the insert.
  std::thread clock([&] { RunClockUntil([&] { return ctx_.IsDone(); }); });
  EXPECT_EQ(gate_->NextEntered(), "InsertProvider");
  cancel_();
  clock.join();
  // Opened only after the cancellation, so the insert of h2 still completes and the check before
  // h3 then ends the loop.
  gate_->Open("InsertProvider");
  ASSERT_TRUE(handles_.join.Shutdown.Wait(Deadline()));

  EXPECT_TRUE(Logged("Cancelled while refreshing providers"));
  std::vector<std::string> ids;
  for (const dbs::Provider& row : Rows()) ids.push_back(row.RsrcId.IdValue);
  // h1 is no longer listed but stays, because a refresh that was cut short skips the ghost check.
  // h2 was stored and h3 never reached.
  EXPECT_EQ(ids, (std::vector<std::string>{"h1", "h2"}));
  EXPECT_TRUE(handles_.manager->GetByRsrcID(HostId("h1")).has_value());
  EXPECT_TRUE(handles_.manager->GetByRsrcID(HostId("h2")).has_value());
  EXPECT_FALSE(handles_.manager->GetByRsrcID(HostId("h3")).has_value());
  // Events after cancellation reach no channel, and the channel is closed.
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(events_.IsClosed());
  EXPECT_FALSE(handles_.manager->CreateEventChannel(1).has_value());
}

TEST_F(PpmTest, AHostWhoseRowCannotBeStoredStaysOut) {
  StartManager();
  // Passes the first refresh with no hosts, so the failure set below hits the insert of h1.
  NextRefresh(false);
  const double errors = Metric("ppm:persistence_error_count");
  // The failure covers one insert: the last refresh stores h1 without it being lifted.
  gate_->Fail("InsertProvider", base::Error::New("store down"));
  inventory_->SetHosts({MakeHost("h1", 1)});
  NextRefresh(false);
  EXPECT_EQ(Metric("ppm:persistence_error_count"), errors + 1);
  EXPECT_TRUE(Logged("Unexpected problem persisting provider. Will ignore."));
  EXPECT_FALSE(handles_.manager->GetByRsrcID(HostId("h1")).has_value());
  EXPECT_TRUE(Drain().empty());
  // A failed insert does not count as a new provider, so there is no event and no signal.
  EXPECT_EQ(signals_.load(), 0);

  // The next refresh tries again.
  NextRefresh(true);
  EXPECT_TRUE(handles_.manager->GetByRsrcID(HostId("h1")).has_value());
  EXPECT_EQ(Drain().size(), 1u);
  EXPECT_EQ(signals_.load(), 1);
}

}  // namespace
}  // namespace peldor::ppm
