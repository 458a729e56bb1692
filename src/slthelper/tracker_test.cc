// Entity trackers against the stand-in management server's event history: pages handed over as
// batches, the filter, a full queue, the retries of waits and reads, a page longer than asked
// for, cancellation, and the consumer's misuse. Periods are shortened; nothing is timed.
#include "slthelper/tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "slthelper/connection_test_util.h"
#include "slthelper/entity_tracker_helper.h"
#include "testing/mgmt_replies.h"

namespace peldor::slthelper {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kHostArg =
    "<host><name>esx-1</name><host type=\"HostSystem\">host-1</host></host>";
// The same host followed by a virtual machine. No source host is given, so a VmRemovedEvent built
// from it converts, while a VmMigratedEvent fails.
constexpr std::string_view kVmArgs =
    "<host><name>esx-1</name><host type=\"HostSystem\">host-1</host></host>"
    "<vm><name>web</name><vm type=\"VirtualMachine\">vm-1</vm></vm>";

// A kind's helper with other sizes.
class sizedHelper final : public trackerHelper {
 public:
  // The wrapped helper keeps deciding the kind, the event list and the conversion; only the sizes
  // come from the given config. In trackerConfig{1, 1000} the first number is how many batches the
  // queue holds and the second is the page size of a read.
  sizedHelper(std::shared_ptr<trackerHelper> kind, trackerConfig config)
      : kind_(std::move(kind)), config_(config) {}
  base::Result<pcommon::TrackerEvent> convertToTrackerEvent(
      const torvane::dal25::types::BaseEvent& event) const override {
    return kind_->convertToTrackerEvent(event);
  }
  trackerConfig getConfiguration() const override { return config_; }
  pcommon::RsrcType getEntityType() const override { return kind_->getEntityType(); }
  std::vector<std::string> getEventsList() const override { return kind_->getEventsList(); }

 private:
  const std::shared_ptr<trackerHelper> kind_;
  const trackerConfig config_;
};

class TrackerTest : public ConnectionTest {
 protected:
  // The short delays let retries and new passes happen within a test, while the long create and
  // read timeouts keep a slow machine from failing calls. Start hands these settings on, so a test
  // that needs other values changes them before calling it.
  void SetUp() override {
    ConnectionTest::SetUp();
    client_ = LoggedIn();
    settings_.passDelay = std::chrono::milliseconds(20);
    settings_.waitRetryDelay = std::chrono::milliseconds(5);
    settings_.readRetryDelay = std::chrono::milliseconds(5);
    settings_.createTimeout = std::chrono::seconds(30);
    settings_.readTimeout = std::chrono::seconds(30);
  }
  // This does nothing unless the test called Cancellable. The cancellation test has then already
  // called the function itself, so it has to bear a second call.
  void TearDown() override { cancel_(); }

  // Builds the listener here rather than going through newTracker, so that tests can use their own
  // client and settings without an inventory object. Listener and tracker get the same settings.
  std::shared_ptr<EntityTracker> Start(std::shared_ptr<trackerHelper> helper) {
    // The kind is read from the helper before the helper is moved away in the return statement. It
    // also names the counters the tests look up, such as "slthelper:entityTracker:HOST:...".
    auto listener = std::make_shared<sltEventsListener>(
        client_, newTelemetry(helper->getEntityType().str()), settings_);
    return newTrackerWithListener(ctx_, std::move(helper), std::move(listener),
                                  util::recoverable::OnPanicRecoverSilently, settings_);
  }

  std::size_t Count(std::string_view method) const { return server.Requests(method).size(); }
  // The waits and reads in the order the stand-in received them.
  std::vector<std::string> Calls() const {
    // Calls that only set up or clean up are left out, so the last element tells whether the
    // tracker is waiting or still reading.
    std::vector<std::string> out;
    for (const std::string& m : Methods()) {
      if (m == "WaitForUpdatesEx" || m == "ReadNextEvents") out.push_back(m);
    }
    return out;
  }
  // Waits until the tracker waits for a change after having seen the initial state: a wait is
  // pending and nothing follows it.
  void WaitUntilIdle(std::size_t waits = 2) {
    // The number of waits counts from the start of the test, not from the last call: two after the
    // initial state, then one more for every change that has been followed up, hence 3 and 4 in
    // the first test. It must be at least 1, because that is what keeps back() from being called
    // on an empty list.
    WaitUntil([&] {
      std::vector<std::string> calls = Calls();
      std::size_t n = std::count(calls.begin(), calls.end(), "WaitForUpdatesEx");
      return n >= waits && calls.back() == "WaitForUpdatesEx";
    });
  }
  bool Logged(std::string_view text) const { return log.Text().find(text) != std::string::npos; }

  std::shared_ptr<dalClient> client_;
  trackerSettings settings_;
  base::Context ctx_ = base::Context::Background();
  base::CancelFunc cancel_ = [] {};

  // Has to run before Start, which passes ctx_ on to the tracker; a tracker already started would
  // stay on the background context.
  void Cancellable() {
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    ctx_ = ctx;
    cancel_ = cancel;
  }
};

TEST_F(TrackerTest, EveryPageBecomesOneBatchAndAShortPageEndsTheReading) {
  auto tracker = Start(newHostTrackerHelper());
  // Claiming comes before SetFilter, since setting the filter on an unclaimed queue ends the
  // process.
  base::Chan<trackerEventBatch> events = tracker->ClaimEventsChannel();
  tracker->SetFilter(true);
  // Once the tracker is idle, the reads of its initial state are over and cannot be mistaken for
  // those caused by the events added below.
  WaitUntilIdle();
  const std::string filter = server.Requests("CreateCollectorForEvents").front().body;
  std::size_t names = 0;
  // Searching on from at + 1 steps past the tag just found, so each tag is counted once. The total
  // must equal the size of the host map, and a virtual machine event must not be among the names.
  for (auto at = filter.find("<eventTypeId>"); at != std::string::npos;
       at = filter.find("<eventTypeId>", at + 1)) {
    ++names;
  }
  EXPECT_EQ(names, hostEventsMap().size());
  EXPECT_THAT(filter, HasSubstr("<beginTime>"));
  EXPECT_THAT(filter, Not(HasSubstr("VmMigratedEvent")));

  std::size_t reads = Count("ReadNextEvents");
  // Exactly one full page. The tracker cannot tell from 1000 events whether more follow, so it
  // reads again and gets an empty page: two reads, but only one batch.
  server.AddEvent("HostConnectedEvent", std::string(kHostArg), 1000);
  auto full = events.Recv(base::Context::Background());
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(full.item->size(), 1000u);
  EXPECT_EQ(full.item->front().ObjectID,
            (pcommon::RsrcId{pcommon::RsrcTypeHost, "host-1", "moid"}));
  // The third wait shows that the follow-up read is over, which makes the exact count and the
  // check for an empty queue below meaningful.
  WaitUntilIdle(3);
  EXPECT_EQ(Count("ReadNextEvents"), reads + 2) << "a full page is followed by another read";
  EXPECT_FALSE(events.TryRecv().has_value()) << "an empty page gives no batch";

  reads = Count("ReadNextEvents");
  // One event less than a page. The tracker takes 999 as the end of the history and goes back to
  // waiting after a single read.
  server.AddEvent("HostShutdownEvent", std::string(kHostArg), 999);
  auto shorter = events.Recv(base::Context::Background());
  ASSERT_TRUE(shorter.ok());
  EXPECT_EQ(shorter.item->size(), 999u);
  EXPECT_EQ(shorter.item->front().EventID, pcommon::TEventTempUnavailable);
  WaitUntilIdle(4);
  EXPECT_EQ(Count("ReadNextEvents"), reads + 1) << "a short page ends the reading";
}

TEST_F(TrackerTest, APageLongerThanAskedForEndsThePassAndTheNextStartsAfresh) {
  const auto before = RegistryValues();
  std::string page = "<ReadNextEventsResponse xmlns=\"urn:dal25\">";
  // Eleven events against a page size of 10, the smallest excess that breaks the limit.
  for (int i = 0; i < 11; ++i) {
    page +=
        "<returnval xsi:type=\"HostConnectedEvent\"><key>1</key><chainId>1</chainId>"
        "<createdTime>2024-05-01T12:00:00Z</createdTime><userName>u</userName>" +
        std::string(kHostArg) + "</returnval>";
  }
  // The injected reply stands in for the server's own, which would keep to the page size asked
  // for.
  server.Inject("ReadNextEvents", testing::MgmtOk(page + "</ReadNextEventsResponse>"));
  auto tracker =
      Start(std::make_shared<sizedHelper>(newHostTrackerHelper(), trackerConfig{100, 10}));
  tracker->ClaimEventsChannel();
  tracker->SetFilter(true);
  // A second event collector is created only when a new pass begins, so this waits until the first
  // pass has been given up and the next one has started.
  WaitUntil([&] { return Count("CreateCollectorForEvents") >= 2; });
  EXPECT_TRUE(Logged("Length of []sltEvents 11is more than the readNextPageSize 10")) << log.Text();
  // Lower bounds rather than exact counts, because passes follow each other after 20 ms and more
  // of them may have ended by the time of these checks.
  EXPECT_GE(Count("DestroyPropertyCollector"), 1u);
  EXPECT_GE(Count("DestroyCollector"), 1u);
  EXPECT_GE(Moved(before, RegistryValues(), "slthelper:entityTracker:HOST:get_events_error_count"),
            1);
}

TEST_F(TrackerTest, WithTheFilterOffPagesAreReadAndDiscarded) {
  const auto before = RegistryValues();
  // SetFilter is not called in this test, so the filter stays in its initial state, which is off.
  auto tracker = Start(newVmTrackerHelper());
  base::Chan<trackerEventBatch> events = tracker->ClaimEventsChannel();
  WaitUntilIdle();
  std::size_t reads = Count("ReadNextEvents");
  server.AddEvent("VmRemovedEvent", std::string(kVmArgs), 3);
  // A higher read count alone could be seen while the page is still being handled. Only when a
  // wait follows the read is the page done with, and the empty queue below then means it was
  // discarded.
  WaitUntil(
      [&] { return Count("ReadNextEvents") > reads && Calls().back() == "WaitForUpdatesEx"; });
  EXPECT_EQ(events.Len(), 0u);
  const auto after = RegistryValues();
  EXPECT_GE(Moved(before, after, "slthelper:entityTracker:VM:read_next_events_count"), 1);
  // One wait for the initial state and at least one for the change.
  EXPECT_GE(Moved(before, after, "slthelper:entityTracker:VM:wait_for_updates_count"), 2);
  EXPECT_EQ(Moved(before, after, "slthelper:entityTracker:VM:wrong_events_count"), 0);
  EXPECT_EQ(Moved(before, after, "slthelper:entityTracker:VM:tracker_events_summary"), 0);
}

TEST_F(TrackerTest, FailedConversionsAreLeftOutAndAFullQueueDropsTheBatch) {
  // The queue holds a single batch, so one that nobody receives is enough to fill it.
  auto tracker = Start(std::make_shared<sizedHelper>(newVmTrackerHelper(), trackerConfig{1, 1000}));
  base::Chan<trackerEventBatch> events = tracker->ClaimEventsChannel();
  tracker->SetFilter(true);
  WaitUntilIdle();
  const auto before = RegistryValues();
  // A move without its source host.
  server.AddEvent("VmMigratedEvent", std::string(kVmArgs), 2);
  // Both events fail to convert, yet the page still puts a batch without events into the queue.
  // That batch takes the only place, and the test leaves it there on purpose.
  WaitUntil([&] { return events.Len() == 1; });
  const auto afterFirst = RegistryValues();
  EXPECT_EQ(Moved(before, afterFirst, "slthelper:entityTracker:VM:wrong_events_count"), 2);
  EXPECT_TRUE(Logged("VmMigratedEvent has no SourceHost argument"));

  // These events convert, but their batch finds the queue full. The tracker does not block on the
  // consumer; it drops the whole batch.
  server.AddEvent("VmRemovedEvent", std::string(kVmArgs), 3);
  // The tracker logs the drop before it counts it: wait for the count.
  WaitUntil([&] {
    return Moved(before, RegistryValues(), "slthelper:entityTracker:VM:dropped_events_count") == 3;
  });
  EXPECT_TRUE(Logged("Dropping a slice of TrackerEvents as the eventsChannel is full"));
  const auto after = RegistryValues();
  // The overflow counter goes up once per batch and the dropped counter once per event: one batch
  // of three events moves them by 1 and 3.
  EXPECT_EQ(Moved(before, after, "slthelper:entityTracker:VM:event_channel_overflow_count"), 1);
  EXPECT_EQ(Moved(before, after, "slthelper:entityTracker:VM:dropped_events_count"), 3);
  // Received only now, because taking the batch earlier would have made room for the second one.
  // That it is empty also shows that the older batch was kept and the newer one dropped.
  auto empty = events.TryRecv();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty()) << "a page whose events all failed is an empty batch";
}

TEST_F(TrackerTest, AWaitThatTimesOutIsCancelledAndWaitedForAgainFreely) {
  // With no events added, a wait for a change stays open until this limit ends it, so timeouts
  // repeat without any injected fault.
  settings_.pcWaitForUpdatesTimeout = std::chrono::milliseconds(200);
  auto tracker = Start(newDvsTrackerHelper());
  tracker->ClaimEventsChannel();
  // Four waits are as many as the retry test below allows before giving up. Reaching them here
  // without the exhaustion message, and with a single event collector, shows that timeouts are not
  // charged to the retry budget.
  WaitUntil([&] { return Count("CancelWaitForUpdates") >= 2 && Count("WaitForUpdatesEx") >= 4; });
  EXPECT_TRUE(
      Logged("WaitForUpdates's request.Context timed out, which might be due to increase "
             "in default timeout of WaitForUpdatesEx at the harnel side"));
  EXPECT_FALSE(Logged("Exhausted the max number of WaitForUpdate retries"));
  EXPECT_EQ(Count("CreateCollectorForEvents"), 1u) << "still the first pass";
}

TEST_F(TrackerTest, WaitsAndReadsAreTriedAgainUpToTheirBudgets) {
  // After its budget is spent a tracker would start another pass and add further calls. An hour's
  // delay keeps that from happening, so the exact counts below hold.
  settings_.passDelay = std::chrono::hours(1);
  {
    server.Inject("WaitForUpdatesEx", testing::MgmtFault("busy", "InvalidArgument"));
    auto tracker = Start(newHostTrackerHelper());
    WaitUntil([&] { return Logged("Exhausted the max number of WaitForUpdate retries"); });
    // The first try and three retries.
    EXPECT_EQ(Count("WaitForUpdatesEx"), 4u);
    EXPECT_TRUE(Logged("Error while executing WaitForUpdates: "));
  }
  // With the waits still failing, the second tracker would give up before its reads were put to
  // the test.
  server.ClearInjections();
  server.Inject("ReadNextEvents", testing::MgmtFault("busy", "InvalidArgument"));
  auto tracker = Start(newHostTrackerHelper());
  WaitUntil([&] { return Logged("Exhausted the max number of ReadNextEvents retries"); });
  // The first try and two retries, a smaller budget than that of the waits.
  EXPECT_EQ(Count("ReadNextEvents"), 3u);
  EXPECT_TRUE(Logged("Error while executing ReadNextEvents, we might have dropped events: "));
}

TEST_F(TrackerTest, CancellingTheContextEndsTheTrackerAndClosesTheQueue) {
  Cancellable();
  auto tracker = Start(newHostTrackerHelper());
  base::Chan<trackerEventBatch> events = tracker->ClaimEventsChannel();
  tracker->SetFilter(true);
  WaitUntilIdle();
  // Cancelled while a wait is pending, the case in which something is left open on the server.
  cancel_();
  // Receives on a context that does not end, so it returns only when the tracker closes the queue.
  // The checks after it rely on this: the clean-up calls have been made by then.
  EXPECT_EQ(events.Recv(base::Context::Background()).status, base::RecvStatus::kClosed);
  EXPECT_TRUE(Logged("Entity tracker cancelled"));
  EXPECT_EQ(Count("DestroyPropertyCollector"), 1u);
  EXPECT_EQ(Count("DestroyCollector"), 1u);
  EXPECT_FALSE(Logged("Error destroying PropertyCollector"));
  // The wait's own cancel goes on a child of the tracker's context, which has ended: it fails at
  // once, and the stop leaves the records of a failed wait. The clean-up then ends the pending
  // wait on the server, on a context of its own.
  EXPECT_TRUE(Logged("Error executing CancelWFU: ")) << log.Text();
  EXPECT_TRUE(Logged("Error while executing WaitForUpdates: ")) << log.Text();
  EXPECT_NE(LineOf(log.Text(), "Invoke method failed").find("CancelWaitForUpdates"),
            std::string::npos)
      << log.Text();
  EXPECT_GE(Count("CancelWaitForUpdates"), 1u);
  EXPECT_FALSE(Logged("Error cancelling WaitForUpdates")) << log.Text();
}

using TrackerDeathTest = TrackerTest;

// Misuse by the consumer ends the process; the death is logged to standard error.
TEST_F(TrackerDeathTest, TheQueueHasOneConsumerWhoClaimsItFirst) {
  // This style runs the test anew in a fresh child process instead of continuing in a fork, which
  // matters in a program that has other threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // LogToStderr comes first because the expected text is matched against the child's standard
  // error only. The second claim is the fatal one.
  EXPECT_EXIT(
      {
        LogToStderr();
        auto tracker = Start(newHostTrackerHelper());
        tracker->ClaimEventsChannel();
        tracker->ClaimEventsChannel();
      },
      ::testing::ExitedWithCode(1), "Tracker is already in use");
  // A fresh tracker that nobody has claimed; the filter call alone ends the process.
  EXPECT_EXIT(
      {
        LogToStderr();
        auto tracker = Start(newHostTrackerHelper());
        tracker->SetFilter(true);
      },
      ::testing::ExitedWithCode(1), "EntityTracker Filter set without getting the eventsChannel");
}

}  // namespace
}  // namespace peldor::slthelper
