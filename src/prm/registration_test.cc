// Registration and unregistration through the registrar, and what the manager answers after.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "prm/prm_test_fixture.h"
#include "testing/metric_values.h"

namespace peldor::prm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Three ids in one call end in three ways: vm-1 is registered, vm-2 stays held without bridge id
// or provider, and vm-3 is not held at all. One id's outcome does not hold up the others.
TEST_F(PrmTest, OneRegistrationSettlesEachIdByItsInventoryAnswer) {
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  inventory_->SetVm("vm-2", {HostId("h2"), ""});
  inventory_->SetVm("vm-3", {HostId("h3"), "u-3"});
  const pcommon::RsrcId vm3NoScheme{"VM", "vm-3", ""};

  std::vector<ResourceEventList> lists = Register({VmId("vm-1"), VmId("vm-2"), vm3NoScheme});
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], ElementsAre(ResourceEvent{ResourceAvailable, VmId("vm-1"), HostId("h1")}));
  EXPECT_THAT(lists[1], IsEmpty());
  // Register took two lists off the channel, and nothing may follow them. A third would mean that
  // the ids had been answered separately.
  EXPECT_EQ(events_.Len(), 0u);
  ASSERT_EQ(inventory_->Reads().size(), 1u) << "one read for the whole call";

  EXPECT_TRUE(Logged("Properties not retrieved completely")) << log_.Text();
  EXPECT_TRUE(Logged(R"("VM": "vm-2")")) << log_.Text();
  EXPECT_TRUE(Logged("Invalid resource")) << log_.Text();
  EXPECT_TRUE(Logged(R"("rIDValue": "vm-3")")) << log_.Text();

  ResourceManager& rm = *handles_.manager;
  const std::vector<pcommon::RsrcId> all{VmId("vm-1"), VmId("vm-2"), vm3NoScheme};
  // Ids without an answer are left out of the result and do not fail the call: three are asked for
  // and one pair comes back.
  EXPECT_EQ(rm.ToBridgeID(all), (RidToRidMap{{VmId("vm-1"), VmBridge("u-1")}}));
  // The same holds in the other direction. u-9 was never seen and is simply absent from the
  // result.
  EXPECT_EQ(rm.FromBridgeID({VmBridge("u-1"), VmBridge("u-9")}),
            (RidToRidMap{{VmBridge("u-1"), VmId("vm-1")}}));
  // Being present means being held, whatever the state, so the timed-out vm-2 counts while the
  // invalid vm-3 does not.
  EXPECT_THAT(rm.RsrcsPresent(all), ElementsAre(VmId("vm-1"), VmId("vm-2")));
  EXPECT_THAT(rm.GetProvidersForResource(VmId("vm-1")), ElementsAre(HostId("h1")));
  // This is how a held machine without providers looks from outside. The answer is the same as for
  // an id that is not held.
  EXPECT_THAT(rm.GetProvidersForResource(VmId("vm-2")), IsEmpty());
  EXPECT_THAT(rm.GetRelevantFCRsForProvider(HostId("h1")), UnorderedElementsAre(VmId("vm-1")));

  // The timed-out machine is read again by the refresh, which finds it complete now.
  inventory_->SetVm("vm-2", {HostId("h2"), "u-2"});
  // No new registration is made for vm-2. Staying held is what lets the refresh pick it up and
  // complete it.
  PassRefreshPeriod();
  lists = NextPair();
  ASSERT_EQ(lists.size(), 2u);
  // vm-1 was read unchanged, so the list names vm-2 alone.
  EXPECT_THAT(lists[0], ElementsAre(ResourceEvent{ResourceAvailable, VmId("vm-2"), HostId("h2")}));
  EXPECT_THAT(lists[1], IsEmpty()) << "a switch manager holding nothing offers an empty list";
  EXPECT_EQ(rm.ToBridgeID({VmId("vm-2")}), (RidToRidMap{{VmId("vm-2"), VmBridge("u-2")}}));
}

TEST_F(PrmTest, EveryCallOffersOneListPerTypeAndUnknownTypesAreLeftOut) {
  // A call without ids still yields a list from both managers, so a consumer can count on two
  // lists per call.
  std::vector<ResourceEventList> lists = Register({});
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], IsEmpty());
  EXPECT_THAT(lists[1], IsEmpty());

  const pcommon::RsrcId host = HostId("h1");
  // No manager handles the type HOST. The id is logged and dropped before any manager sees it, yet
  // both lists still arrive.
  lists = Register({host});
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], IsEmpty());
  EXPECT_TRUE(Logged("ResourceType unknown to the ResourceManager")) << log_.Text();
  EXPECT_TRUE(Logged(R"("rType": "HOST")")) << log_.Text();
  EXPECT_TRUE(inventory_->Reads().empty()) << "nothing to read";

  ResourceManager& rm = *handles_.manager;
  EXPECT_THAT(rm.RsrcsPresent({host}), IsEmpty());
  EXPECT_THAT(rm.ToBridgeID({host}), IsEmpty());
  EXPECT_THAT(rm.GetProvidersForResource(host), IsEmpty());
  // A type without a manager and a null pointer both give false, so the caller needs no check of
  // its own.
  EXPECT_FALSE(rm.IsSchemeConversionNeeded(&host));
  EXPECT_FALSE(rm.IsSchemeConversionNeeded(nullptr));
  const pcommon::RsrcId anyVm{"VM", "whatever", "any"};
  const pcommon::RsrcId anyDvs{"DVS", "", ""};
  // The answer depends on the type alone. Neither id was registered, and their values and schemes
  // fit nothing held.
  EXPECT_TRUE(rm.IsSchemeConversionNeeded(&anyVm));
  EXPECT_TRUE(rm.IsSchemeConversionNeeded(&anyDvs));

  pcommon::RsrcIdSet none = rm.GetRelevantFCRsForProvider(host);
  EXPECT_THAT(none, IsEmpty());
  // Changing the returned set and asking again shows that the answer is a copy. A reference to
  // shared state would now contain the host.
  none.insert(host);
  EXPECT_THAT(rm.GetRelevantFCRsForProvider(host), IsEmpty()) << "the caller owns the set";
}

// The first call repeats the id within itself and the second repeats it across calls. Neither may
// lead to another read or another provider entry.
TEST_F(PrmTest, AnIdRegisteredTwiceIsReadOnce) {
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  EXPECT_EQ(Register({VmId("vm-1"), VmId("vm-1")}).size(), 2u);
  EXPECT_EQ(Register({VmId("vm-1")}).size(), 2u);
  // The whole record of reads is compared: one read, which asked for vm-1 once.
  EXPECT_EQ(inventory_->Reads(), (std::vector<std::vector<pcommon::RsrcId>>{{VmId("vm-1")}}));
  EXPECT_THAT(handles_.manager->GetProvidersForResource(VmId("vm-1")), ElementsAre(HostId("h1")));
}

// Events come from provider mappings, not from registration. A switch with no member hosts is
// therefore registered, with its bridge id usable both ways, while its list stays empty.
TEST_F(PrmTest, ASwitchWithoutMemberHostsRegistersWithItsBridgeId) {
  inventory_->SetDvs("dvs-1", {{}, "d-1"});
  inventory_->SetDvs("dvs-2", {{HostId("h1"), HostId("h2")}, "d-2"});
  std::vector<ResourceEventList> lists = Register({DvsId("dvs-1")});
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], IsEmpty());
  EXPECT_THAT(lists[1], IsEmpty());
  ResourceManager& rm = *handles_.manager;
  EXPECT_EQ(rm.ToBridgeID({DvsId("dvs-1")}), (RidToRidMap{{DvsId("dvs-1"), DvsBridge("d-1")}}));
  EXPECT_EQ(rm.FromBridgeID({DvsBridge("d-1")}), (RidToRidMap{{DvsBridge("d-1"), DvsId("dvs-1")}}));

  // With two member hosts the same switch type gives two events, one for each mapping, in no
  // promised order.
  lists = Register({DvsId("dvs-2")});
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0],
              UnorderedElementsAre(ResourceEvent{ResourceAvailable, DvsId("dvs-2"), HostId("h1")},
                                   ResourceEvent{ResourceAvailable, DvsId("dvs-2"), HostId("h2")}));
  EXPECT_THAT(rm.GetProvidersForResource(DvsId("dvs-2")),
              UnorderedElementsAre(HostId("h1"), HostId("h2")));
}

TEST_F(PrmTest, AFailingReadTimesOutEveryResourceOfTheCall) {
  // The counter is taken beforehand and compared by difference, because other tests in the same
  // process may have raised it already.
  const double failures = testing::MetricValue("prm:VM:inventory_fetch_failure_count");
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  inventory_->FailReads(true);
  std::vector<ResourceEventList> lists = Register({VmId("vm-1"), VmId("vm-2")});
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], IsEmpty());
  EXPECT_THAT(lists[1], IsEmpty());
  // One failed read counts once, however many ids it asked for: two ids here, but an increase of
  // 1.
  EXPECT_EQ(testing::MetricValue("prm:VM:inventory_fetch_failure_count"), failures + 1);

  ResourceManager& rm = *handles_.manager;
  // Timed-out ids stay held, so they are present even though they have neither bridge id nor
  // provider. vm-2 was never put in the inventory, but a failed read cannot tell that, so it is
  // not treated as invalid.
  EXPECT_THAT(rm.RsrcsPresent({VmId("vm-1"), VmId("vm-2")}),
              ElementsAre(VmId("vm-1"), VmId("vm-2")));
  EXPECT_THAT(rm.ToBridgeID({VmId("vm-1"), VmId("vm-2")}), IsEmpty());
  EXPECT_THAT(rm.GetProvidersForResource(VmId("vm-1")), IsEmpty());
}

TEST_F(PrmTest, UnregisteringARegisteredMachineOffersItsEventsBeforeReturning) {
  inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
  ASSERT_EQ(Register({VmId("vm-1")}).size(), 2u);

  // vm-7 was never registered. It is logged and skipped, and does not keep vm-1 from being
  // removed.
  handles_.registrar->UnregisterRsrcs({VmId("vm-1"), VmId("vm-7")});
  // The length is checked before anything waits on the channel. Taking the lists first would also
  // pass if they were sent after the call had returned.
  ASSERT_EQ(events_.Len(), 2u) << "both lists are on the channel when the call returns";
  std::vector<ResourceEventList> lists = NextPair();
  EXPECT_THAT(lists[0],
              ElementsAre(ResourceEvent{ResourceUnavailable, VmId("vm-1"), HostId("h1")}));
  EXPECT_THAT(lists[1], IsEmpty());
  EXPECT_TRUE(Logged("Resource does not exists")) << log_.Text();
  EXPECT_TRUE(Logged(R"("rIDvalue": "vm-7")")) << log_.Text();

  ResourceManager& rm = *handles_.manager;
  // The removal has to reach all three views of the machine: by bridge id, by its own id and by
  // host.
  EXPECT_THAT(rm.FromBridgeID({VmBridge("u-1")}), IsEmpty());
  EXPECT_THAT(rm.RsrcsPresent({VmId("vm-1")}), IsEmpty());
  EXPECT_THAT(rm.GetRelevantFCRsForProvider(HostId("h1")), IsEmpty());
}

// An id unregistered while its registration read runs stays unregistered, whatever the read
// answers.
TEST_F(PrmTest, UnregisteringDuringTheRegistrationReadWins) {
  // The inventory and failure settings choose how the held read ends. A null logged means that the
  // case expects no particular message.
  struct Case {
    const char* name;
    bool inInventory;
    bool failing;
    const char* logged;
  };
  const Case cases[] = {
      {"success", true, false, nullptr},
      {"invalid", false, false, "Resource has been unregistered"},
      {"timed out", true, true, nullptr},
  };
  // The record of reads grows over the whole loop, so the second case has to wait for two reads
  // and the third for three.
  int reads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inInventory) {
      inventory_->SetVm("vm-1", {HostId("h1"), "u-1"});
    } else {
      inventory_->RemoveVm("vm-1");
    }
    inventory_->FailReads(c.failing);
    // Reads are held before the registration so that the read cannot finish early. Otherwise the
    // unregistration might come after it and the overlap under test would not occur.
    inventory_->HoldReads();
    handles_.registrar->RegisterRsrcs({VmId("vm-1")});
    ++reads;
    // Waiting for the read to show up in the record makes sure it has begun. Unregistering sooner
    // might leave no read in flight.
    ASSERT_TRUE(Eventually([&] { return static_cast<int>(inventory_->Reads().size()) == reads; }));
    handles_.registrar->UnregisterRsrcs({VmId("vm-1")});
    inventory_->Release();
    // The switch manager's registration list, the unregistration's two, the read's one.
    std::vector<ResourceEventList> lists = NextLists(4);
    ASSERT_EQ(lists.size(), 4u);
    // The machine never became registered, so its unregistration has no mapping to remove. The
    // late outcome then finds no held entry and adds none.
    for (const ResourceEventList& list : lists) EXPECT_THAT(list, IsEmpty());
    EXPECT_THAT(handles_.manager->RsrcsPresent({VmId("vm-1")}), IsEmpty());
    EXPECT_THAT(handles_.manager->ToBridgeID({VmId("vm-1")}), IsEmpty());
    if (c.logged != nullptr) {
      EXPECT_TRUE(Logged(c.logged)) << log_.Text();
    }
  }
}

TEST(PrmStart, AMissingArgumentRaisesThePanic) {
  auto inventory = std::make_shared<inventorytest::FailingInventory>();
  util::recoverable::ActionOnPanic action = [] {};
  const char* want = "Error: Arguments cannot be nil, interface implementations cannot be nil";
  // Gives back the text of the panic, or "no panic" when the start succeeds, so that a failed
  // expectation shows which of the two happened.
  auto startWithout = [&](std::shared_ptr<slthelper::SLTInventoryHelper> inv,
                          util::recoverable::ActionOnPanic act) {
    try {
      Handles h = Start(base::Context::Background(), inv, act);
    } catch (const base::Panic& p) {
      return std::string(p.what());
    }
    return std::string("no panic");
  };
  // Each argument is left out in turn while the other is valid, so both checks are exercised
  // separately.
  EXPECT_THAT(startWithout(nullptr, action), ::testing::HasSubstr(want));
  EXPECT_THAT(startWithout(inventory, nullptr), ::testing::HasSubstr(want));
}

}  // namespace
}  // namespace peldor::prm
