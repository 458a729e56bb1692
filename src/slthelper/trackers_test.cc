// The start functions of the three trackers: on the management server's inventory each follows
// its own kind's events through the inventory's connection; on the fixed inventory the
// virtual-machine and switch trackers never deliver; a missing argument or a foreign inventory
// ends the process.
#include "slthelper/trackers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "slthelper/connection_test_util.h"
#include "slthelper/entity_tracker_helper.h"
#include "slthelper/fixed_inventory.h"
#include "testing/background.h"
#include "testing/mgmt_estate.h"

namespace peldor::slthelper {
namespace {

using ::testing::HasSubstr;

using peldor::testing::kCtx;

using startFunc = std::function<std::shared_ptr<EntityTracker>(
    const base::Context&, std::shared_ptr<SLTInventoryHelper>, util::recoverable::ActionOnPanic)>;

class TrackersTest : public ConnectionTest {
 protected:
  // The management server's inventory, logged in to the stand-in.
  std::shared_ptr<SLTInventoryHelper> ServerInventory() {
    return New(kCtx, PasswordConfig()).inventory;
  }
  // The fixed inventory of one stand-in host.
  std::shared_ptr<SLTInventoryHelper> FixedInventory() {
    testing::MgmtPlayHost(server, "host-s3cr3t", {"vm-1"});
    auto [inv, err] =
        NewFixedInventoryWithRealHosts({{"h1", "127.0.0.1"}}, {"host-s3cr3t", server.Port()});
    EXPECT_FALSE(err) << err.Text();
    return inv;
  }
  // Waits until a tracker started when the stand-in had received `waits` waits has seen the
  // initial state and waits for a change.
  void WaitUntilWaiting(std::size_t waits = 0) {
    // The first wait brings the initial state and the second stays pending. The server's list
    // covers the whole test, so a test that starts several trackers passes the count from before
    // the start: with 2 waits already received, it takes 4.
    WaitUntil([&] { return server.Requests("WaitForUpdatesEx").size() >= waits + 2; });
  }
  bool Logged(std::string_view text) const { return log.Text().find(text) != std::string::npos; }
};

TEST_F(TrackersTest, EachKindFollowsItsOwnEventsOnTheServersConnection) {
  struct Case {
    std::string name;
    startFunc start;
    const trackerEventsMap& events;
    std::string logged;
  } cases[] = {
      {"host", StartHostTracker, hostEventsMap(), "Creating HostTracker to track Host Events"},
      {"vm", StartVmTracker, vmEventsMap(), "Creating VmTracker to track Vm Events"},
      {"dvs", StartDvsTracker, dvsEventsMap(), "Creating DvsTracker to track Dvs Events"},
  };
  // All three trackers share this one inventory. The logins are counted after it has connected, so
  // any later increase would come from a tracker.
  auto inventory = ServerInventory();
  const std::size_t logins = server.Requests("Login").size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the start because it doubles as an index: with n collector requests already
    // received, the new tracker's request is at position n.
    const std::size_t collectors = server.Requests("CreateCollectorForEvents").size();
    const std::size_t waits = server.Requests("WaitForUpdatesEx").size();
    auto tracker = c.start(kCtx, inventory, util::recoverable::OnPanicRecoverSilently);
    ASSERT_NE(tracker, nullptr);
    EXPECT_TRUE(Logged(c.logged));
    // By the time the tracker waits, its collector request has reached the server, so the at()
    // below finds it.
    WaitUntilWaiting(waits);
    const std::string filter = server.Requests("CreateCollectorForEvents").at(collectors).body;
    // Each event name of the kind's map has to appear in the filter as a complete element, so a
    // name that is merely part of a longer one does not count.
    for (const auto& [name, type] : c.events) {
      EXPECT_THAT(filter, HasSubstr("<eventTypeId>" + name + "</eventTypeId>"));
    }
  }
  EXPECT_EQ(server.Requests("Login").size(), logins) << "the trackers use the inventory's session";
}

TEST_F(TrackersTest, TheVmTrackerDeliversAMoveFromItsSourceToItsDestination) {
  const auto before = RegistryValues();
  auto tracker = StartVmTracker(kCtx, ServerInventory(), util::recoverable::OnPanicRecoverSilently);
  base::Chan<trackerEventBatch> events = tracker->ClaimEventsChannel();
  // Without the filter the page would be read and discarded, and the receive below would not
  // return.
  tracker->SetFilter(true);
  WaitUntilWaiting();
  // The host argument is where the machine is now, host-1, and sourceHost is where it came from,
  // host-2.
  server.AddEvent("VmMigratedEvent",
                  "<host><name>esx-1</name><host type=\"HostSystem\">host-1</host></host>"
                  "<vm><name>web</name><vm type=\"VirtualMachine\">vm-1</vm></vm>"
                  "<sourceHost><name>esx-2</name><host type=\"HostSystem\">host-2</host>"
                  "</sourceHost>");
  auto batch = events.Recv(kCtx);
  ASSERT_TRUE(batch.ok());
  ASSERT_EQ(batch.item->size(), 1u);
  const pcommon::TrackerEvent& moved = batch.item->front();
  EXPECT_EQ(moved.EventID, pcommon::TEventAttributeUpdate);
  EXPECT_EQ(moved.ObjectID, (pcommon::RsrcId{pcommon::RsrcTypeVM, "vm-1", "moid"}));
  EXPECT_FALSE(moved.IsProvider);
  // The first provider is the source and the second the destination, the reverse of the order in
  // which the event lists them.
  EXPECT_EQ(moved.ProviderID, (pcommon::RsrcId{pcommon::RsrcTypeHost, "host-2", "moid"}));
  EXPECT_EQ(moved.ProviderID2, (pcommon::RsrcId{pcommon::RsrcTypeHost, "host-1", "moid"}));
  EXPECT_GE(Moved(before, RegistryValues(), "slthelper:entityTracker:VM:wait_for_updates_count"),
            1);
}

TEST_F(TrackersTest, OnTheFixedInventoryVmsAndSwitchesGetATrackerThatNeverDelivers) {
  auto inventory = FixedInventory();
  // Counted after the inventory has made its own requests, so that the comparison at the end
  // covers the trackers alone.
  const std::size_t requests = server.Requests().size();
  for (const startFunc& start : {startFunc(StartVmTracker), startFunc(StartDvsTracker)}) {
    auto tracker = start(kCtx, inventory, util::recoverable::OnPanicRecoverSilently);
    ASSERT_NE(tracker, nullptr);
    base::Chan<trackerEventBatch> first = tracker->ClaimEventsChannel();
    tracker->SetFilter(true);
    // A second claim would end the process on a real tracker; the one for the fixed inventory
    // accepts it, and both channels behave alike.
    base::Chan<trackerEventBatch> second = tracker->ClaimEventsChannel();
    // Receiving on a context that has already ended keeps the test from blocking on a silent
    // channel. A closed channel would report kClosed and a waiting batch would be delivered, so
    // kCanceled rules out both.
    auto [ended, cancel] = base::WithCancel(kCtx);
    cancel();
    EXPECT_EQ(first.Recv(ended).status, base::RecvStatus::kCanceled) << "neither sent nor closed";
    EXPECT_EQ(second.Recv(ended).status, base::RecvStatus::kCanceled);
  }
  EXPECT_TRUE(Logged("Creating VmTracker to track Vm Events"));
  EXPECT_TRUE(Logged("Creating DvsTracker to track Dvs Events"));
  EXPECT_EQ(server.Requests().size(), requests) << "nothing asks the host for events";
}

using TrackersDeathTest = TrackersTest;

TEST_F(TrackersDeathTest, AMissingArgumentOrAForeignInventoryEndsTheProcess) {
  // The child process runs the test from its beginning, fixture included, so that each statement
  // below has its own server to work with.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only the inventory is missing here; the null check of newTracker stops it before anything is
  // dereferenced.
  EXPECT_EXIT(
      {
        LogToStderr();
        newTracker(kCtx, nullptr, newVmTrackerHelper(), util::recoverable::OnPanicExit);
      },
      ::testing::ExitedWithCode(1), "Error: Bad parameters");
  // A real, logged-in inventory, so that the missing helper is the only possible reason for the
  // exit.
  EXPECT_EXIT(
      {
        LogToStderr();
        newTracker(kCtx, ServerInventory(), nullptr, util::recoverable::OnPanicExit);
      },
      ::testing::ExitedWithCode(1), "Error: Bad parameters");
  // No argument is null in this case. The host tracker has no silent substitute, so the fixed
  // inventory reaches the type check in newTracker and fails there with the same message.
  EXPECT_EXIT(
      {
        LogToStderr();
        StartHostTracker(kCtx, FixedInventory(), util::recoverable::OnPanicExit);
      },
      ::testing::ExitedWithCode(1), "Error: Bad parameters");
}

}  // namespace
}  // namespace peldor::slthelper
