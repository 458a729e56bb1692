/*
 * Tests how the manager lets go of providers unavailable for too long, of its event channels and
 * of the tracker, and how its view holds up under many readers. Time moves by clock_.Advance, so
 * the clean-up tests wait until the expected timers are pending before they advance. The manager
 * works on other threads, so the tests wait for an event, a refresh, a log line or a metric before
 * they compare results.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ppm/ppm_test_util.h"

namespace peldor::ppm {
namespace {

// The period sets h1's age at the first check. An age of 599 s leaves it in place and 601 s
// removes it, so the two tests close in on the limit from both sides.
class CleanUpTest : public PpmTest {
 protected:
  // h1 is stored; it is hinted temporarily unavailable at the time the clean-up's timer starts,
  // and the clean-up runs first after `period`.
  void StartWithHintedProvider(base::Duration period) {
    config_.TempUnavailable2UnavailablePeriod = period;
    // Longer than either test's advance, so no second provider refresh falls due and touches h1.
    config_.ProviderPeriod = 3600s;
    // h1 is both stored and listed, so the first refresh sends no event for it and the hint's
    // event is the first to arrive.
    h1_ = Seed(MakeHost("h1", 1));
    inventory_->SetHosts({MakeHost("h1", 1)});
    StartManager();
    ASSERT_TRUE(Eventually([&] {
      return RefreshesDone() == 1 &&
             Logged("Starting (temporarilyUnavailable -> unavailable) process");
    }));
    // The clock has not moved since the clean-up's timer started, so at the first check h1's age
    // equals the period.
    hintedAt_ = clock_.Now();
    handles_.manager->ProviderUnavailableHint(HostId("h1"));
    std::optional<Event> e = NextEvent();
    ASSERT_TRUE(e.has_value());
    ASSERT_EQ(e->Type(), ProviderTemporarilyUnavailable);
    // A hint for a provider already temporarily unavailable, or absent, sends nothing.
    handles_.manager->ProviderUnavailableHint(HostId("h1"));
    handles_.manager->ProviderUnavailableHint(HostId("h9"));
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(handles_.manager->GetByRsrcID(HostId("h1"))->becameTemporarilyUnavailableAt,
              hintedAt_);
    EXPECT_TRUE(Logged("Received hint that a provider may be unavailable"));
  }
  // A check that removes nothing sends no event, so the 599 s test learns from the log that one
  // ran.
  int Checks() const {
    return Occurrences(log_.Text(),
                       "Potentially transitioning TemporarilyUnavailable into Unavailable");
  }

  dbs::DbID h1_ = 0;
  base::Time hintedAt_{};
};

TEST_F(CleanUpTest, AProviderTemporarilyUnavailableFor599SecondsStays) {
  StartWithHintedProvider(599s);
  const double transitioned = Metric("ppm:transitioned_temp_u_2_u_count");
  // The provider and counter refreshes' timers and the clean-up's wait.
  clock_.BlockUntilPending(3);
  clock_.Advance(599s);
  ASSERT_TRUE(Eventually([&] { return Checks() == 1; }));
  clock_.BlockUntilPending(3);  // the check is over: the clean-up waits again
  EXPECT_TRUE(handles_.manager->GetByRsrcID(HostId("h1")).has_value());
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Metric("ppm:transitioned_temp_u_2_u_count"), transitioned);
}

TEST_F(CleanUpTest, AProviderTemporarilyUnavailableFor601SecondsLeaves) {
  StartWithHintedProvider(601s);
  const double transitioned = Metric("ppm:transitioned_temp_u_2_u_count");
  // If the clock advanced before the clean-up's timer was armed, the timer would count its 601 s
  // from the later time and not fire.
  clock_.BlockUntilPending(3);
  clock_.Advance(601s);
  std::optional<Event> e = NextEvent();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Type(), ProviderRemoved);
  EXPECT_EQ(e->RsrcID(), HostId("h1"));
  // The removal event can arrive before the count rises, so the rows and the view are read only
  // once it has.
  ASSERT_TRUE(
      Eventually([&] { return Metric("ppm:transitioned_temp_u_2_u_count") == transitioned + 1; }));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(handles_.manager->GetAll().empty());
  EXPECT_TRUE(Logged("Transitioned from TemporarilyUnavailable into Unavailable"));
}

TEST_F(PpmTest, AFullChannelGetsTheEventWhenItsListenerReadsAndTheOtherAtOnce) {
  StartManager();
  NextRefresh(false);
  // With no capacity and no reader, this channel cannot take h1's event at once: the event counts
  // as dropped, waits in the backlog, and arrives when the test receives below.
  base::Chan<Event> full = *handles_.manager->CreateEventChannel(0);
  const double sent = Metric("ppm:events_sent_count");
  const double dropped = Metric("ppm:events_dropped_count");
  EXPECT_EQ(Metric("ppm:open_event_channels"), 2);
  inventory_->SetHosts({MakeHost("h1", 1)});
  NextRefresh(true);
  EXPECT_EQ(Metric("ppm:events_sent_count"), sent + 1);
  EXPECT_EQ(Metric("ppm:events_dropped_count"), dropped + 1);
  EXPECT_EQ(Metric("ppm:provider_cache_size"), 1);
  std::vector<Event> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Type(), ProviderNew);
  base::RecvResult<Event> waited = full.Recv(Deadline());
  ASSERT_TRUE(waited.ok());
  EXPECT_EQ(waited.item->Type(), ProviderNew);
  EXPECT_EQ(waited.item->RsrcID(), HostId("h1"));

  cancel_();
  ASSERT_TRUE(handles_.join.Shutdown.Wait(Deadline()));
  EXPECT_TRUE(events_.IsClosed());
  EXPECT_TRUE(full.IsClosed());
  EXPECT_FALSE(handles_.manager->CreateEventChannel(10).has_value());
  EXPECT_EQ(Metric("ppm:open_event_channels"), 0);
  EXPECT_TRUE(Logged("Periodic provider refreshes cancellation"));
}

TEST_F(PpmTest, TheManagerLetsGoOfTheTrackerWhenItsListenerEnds) {
  StartManager();
  ASSERT_TRUE(handles_.join.hostTrackerListenerInPlace.Wait(Deadline()));
  // A weak pointer shows whether the tracker lives without keeping it alive. Once the two resets
  // below drop the test's own references, only the manager's side can hold it.
  std::weak_ptr<FedTracker> tracker = tracker_;
  config_.HostTracker.reset();
  tracker_.reset();
  EXPECT_FALSE(tracker.expired());
  cancel_();
  ASSERT_TRUE(handles_.join.Shutdown.Wait(Deadline()));
  EXPECT_TRUE(tracker.expired());
}

TEST_F(PpmTest, AClosedTrackerChannelEndsTheListener) {
  StartManager();
  ASSERT_TRUE(handles_.join.hostTrackerListenerInPlace.Wait(Deadline()));
  // The manager's context is still live here, so it is the closed channel that ends the listener.
  tracker_->ch.Close();
  ASSERT_TRUE(Eventually([&] {
    return Logged("Tracker event channel closed. Stopping listener. Acceptable during shutdown.");
  }));
}

// Readers on many threads while refreshes, tracker batches and hints change the view: run under
// -DPELDOR_SANITIZE=thread this shows the locking.
TEST_F(PpmTest, ReadersRaceTheWritersSafely) {
  std::vector<slthelper::Host> hosts;
  for (int i = 0; i < 20; ++i) hosts.push_back(MakeHost("h" + std::to_string(i), 1));
  inventory_->SetHosts(hosts);
  for (const slthelper::Host& h : hosts) inventory_->SetHost(h.IdValue, h);
  StartManager();

  std::atomic<bool> stop = false;
  std::atomic<int64_t> reads = 0;
  std::vector<std::jthread> readers;
  for (int t = 0; t < 16; ++t) {
    readers.emplace_back([&, t] {
      while (!stop.load()) {
        for (const Provider& p : handles_.manager->GetAll()) {
          std::ignore = handles_.manager->IsAvailable(p.RsrcID);
          std::ignore = p.AsSLTHost();
        }
        std::ignore = handles_.manager->GetAttributesByRsrcID(HostId("h" + std::to_string(t)));
        std::ignore = handles_.counterMetadata->GetCidMidFromChandle(t);
        ++reads;
      }
    });
  }
  for (int round = 0; round < 5; ++round) {
    std::vector<slthelper::Host> listed(hosts.begin() + round, hosts.end());
    // In round 3 the list runs from h3 to h19 with h3 temporarily unavailable, while the batch
    // below reports h3 available, so refresh and tracker pull the same host both ways.
    listed[0].AvailabilityAtQueryTime = slthelper::HostTemporarilyUnavailableAtQueryTime;
    inventory_->SetHosts(listed);
    // Only the first refresh surely finds providers new; later ones do or not depending on how
    // the tracker's events below interleave with them, which is not what this test is about.
    NextRefresh(round == 0);
    handles_.manager->ProviderUnavailableHint(HostId("h" + std::to_string(10 + round)));
    Feed({pcommon::NewTrackerEvent(pcommon::TEventAvailable, HostId("h" + std::to_string(round)),
                                   true, std::nullopt, std::nullopt),
          pcommon::NewTrackerEvent(pcommon::TEventAttributeUpdate, HostId("h19"), true,
                                   std::nullopt, std::nullopt),
          pcommon::NewTrackerEvent(pcommon::TEventUnavailable, HostId("h18"), true, std::nullopt,
                                   std::nullopt)});
  }
  ASSERT_TRUE(Eventually([&] { return reads.load() > 100; }));
  // The readers watch this flag and not the jthread's own stop token, so clear, which joins them,
  // would never return if it came first.
  stop = true;
  readers.clear();
  // Tracker batches may still be in progress, so the view and the stored rows get time to agree.
  EXPECT_TRUE(Eventually([&] { return handles_.manager->GetAll().size() == Rows().size(); }));
}

}  // namespace
}  // namespace peldor::ppm
