// The periodic refresh brings registered machines in line with the inventory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "prm/prm_test_fixture.h"

namespace peldor::prm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One row of the table. The test body calls change, waits for the refresh, compares events and
// then calls check, so check sees the state after the refresh has been applied.
struct RefreshCase {
  const char* name;
  // Changes the inventory after vm-1 registered at h1 with the uuid "u-1".
  std::function<void(ScriptedInventory&)> change;
  // Compared as a whole, so the order of the events counts too. An empty list means that the
  // refresh still offers a list, with nothing in it.
  ResourceEventList events;
  // What the manager answers afterwards.
  std::function<void(ResourceManager&)> check;
};

// Each case gets a fixture of its own, so no case sees machines held by another.
class RefreshTest : public PrmTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshTest, OffersTheDifferences) {
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  // The two lists of the registration are taken off here. Left there, they would be mistaken for
  // the lists of the refresh below.
  ASSERT_EQ(Register({VmId("vm-1")}).size(), 2u);
  GetParam().change(*inventory_);
  PassRefreshPeriod();
  std::vector<ResourceEventList> lists = NextPair();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0], GetParam().events);
  // The second list is the switch manager's, which holds nothing in these cases.
  EXPECT_THAT(lists[1], IsEmpty());
  GetParam().check(*handles_.manager);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshTest,
    ::testing::Values(RefreshCase{"missed_move",
                                  [](ScriptedInventory& inv) {
                                    // The held provider is h1 and the new answer names h2. The
                                    // view unmaps what is gone before it maps what is new, hence
                                    // unavailable at h1 first and available at h2 second.
                                    inv.SetVm("vm-1", {HostId("h2"), "u-1"});
                                  },
                                  {{ResourceUnavailable, VmId("vm-1"), HostId("h1")},
                                   {ResourceAvailable, VmId("vm-1"), HostId("h2")}},
                                  [](ResourceManager& rm) {
                                    // h1 must be gone from the answer, not just joined by h2.
                                    EXPECT_THAT(rm.GetProvidersForResource(VmId("vm-1")),
                                                ElementsAre(HostId("h2")));
                                  }},
                      RefreshCase{"no_longer_found",
                                  [](ScriptedInventory& inv) { inv.RemoveVm("vm-1"); },
                                  {{ResourceUnavailable, VmId("vm-1"), HostId("h1")}},
                                  [](ResourceManager& rm) {
                                    // Not being found by a refresh ends the registration itself.
                                    // The machine is no longer held, and its bridge id leads
                                    // nowhere.
                                    EXPECT_THAT(rm.RsrcsPresent({VmId("vm-1")}), IsEmpty());
                                    EXPECT_THAT(rm.FromBridgeID({VmBridge("u-1")}), IsEmpty());
                                  }},
                      RefreshCase{"failing_read",
                                  [](ScriptedInventory& inv) { inv.FailReads(true); },
                                  {},
                                  [](ResourceManager& rm) {
                                    // A failed read says nothing about the machine, so a
                                    // registered one keeps its last known host and bridge id
                                    // instead of falling back to timed out.
                                    EXPECT_THAT(rm.GetProvidersForResource(VmId("vm-1")),
                                                ElementsAre(HostId("h1")));
                                    EXPECT_EQ(rm.ToBridgeID({VmId("vm-1")}),
                                              (RidToRidMap{{VmId("vm-1"), VmBridge("u-1")}}));
                                  }},
                      RefreshCase{"changed_uuid",
                                  [](ScriptedInventory& inv) {
                                    // The host stays h1, so no mapping changes and no event is
                                    // due, although the bridge id is replaced.
                                    inv.SetVm("vm-1", {HostId("h1"), "u-2"});
                                  },
                                  {},
                                  [](ResourceManager& rm) {
                                    // The old bridge id has to stop resolving. If its key stayed
                                    // behind, both u-1 and u-2 would lead to vm-1.
                                    EXPECT_THAT(rm.FromBridgeID({VmBridge("u-1")}), IsEmpty());
                                    EXPECT_EQ(rm.FromBridgeID({VmBridge("u-2")}),
                                              (RidToRidMap{{VmBridge("u-2"), VmId("vm-1")}}));
                                    EXPECT_EQ(rm.ToBridgeID({VmId("vm-1")}),
                                              (RidToRidMap{{VmId("vm-1"), VmBridge("u-2")}}));
                                    EXPECT_THAT(rm.GetProvidersForResource(VmId("vm-1")),
                                                ElementsAre(HostId("h1")));
                                  }}),
    [](const ::testing::TestParamInfo<RefreshCase>& c) { return c.param.name; });

TEST_F(PrmTest, ARefreshWithNothingHeldReadsNothing) {
  PassRefreshPeriod();
  std::vector<ResourceEventList> lists = NextLists(2);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], IsEmpty());
  EXPECT_THAT(lists[1], IsEmpty());
  // Both managers offer their lists all the same, but neither asks the inventory about an empty
  // set of ids.
  EXPECT_TRUE(inventory_->Reads().empty());
}

}  // namespace
}  // namespace peldor::prm
