/*
 * Drives the resource view directly, without threads or an inventory, and inspects its maps after
 * each change. A test first holds an id and then applies outcomes to it: the first outcome
 * registers the resource and later ones update it. The cases cover repeated providers, a bridge id
 * shared by two resources, and references that must survive growth and removal.
 */
#include "prm/resource_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peldor::prm {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

pcommon::RsrcId Vm(const std::string& id) { return {{"VM"}, id, "moid"}; }
pcommon::RsrcId Host(const std::string& id) { return {{"HOST"}, id, "moid"}; }
pcommon::RsrcId Bridge(const std::string& id) { return {{"VM"}, id, "guid"}; }

// Builds an outcome of a complete read. The providers are passed on as given, repeats included,
// because removing repeats is the view's work.
resourceInfo Found(std::optional<pcommon::RsrcId> bridge, providerList providers) {
  return {.resourceState = rsrcRegSuccess,
          .bridgeID = std::move(bridge),
          .providerSet = std::move(providers)};
}

// The resource the bridge id leads to, or "" when it leads nowhere.
std::string ResourceOf(const _resourceView& view, const pcommon::RsrcId& bridge) {
  auto found = view.bMap.find(bridge);
  return found == view.bMap.end() ? "" : found->second->IdValue;
}

struct ResourceViewTest : ::testing::Test {
  _resourceView view;

  // The new entry starts as rsrcRegInProg, without which applySuccess would ignore the id. An id
  // already held keeps its entry.
  void Hold(const pcommon::RsrcId& id) { view.rMap.try_emplace(id); }
  void Apply(const pcommon::RsrcId& id, const resourceInfo& outcome,
             ResourceEventList* events = nullptr) {
    view.applySuccess(id, outcome, true, events);
  }
};

TEST_F(ResourceViewTest, AProviderNamedTwiceIsMappedOnceBothWays) {
  Hold(Vm("vm-1"));
  ResourceEventList events;
  // h-1 is named twice but must be stored once and make one event. A second entry in the list
  // would survive as a stray repeat.
  Apply(Vm("vm-1"), Found(Bridge("b-1"), {Host("h-1"), Host("h-2"), Host("h-1")}), &events);

  EXPECT_THAT(view.rMap.at(Vm("vm-1")).providerSet, ElementsAre(Host("h-1"), Host("h-2")));
  EXPECT_THAT(view.pMap.at(Host("h-1")), UnorderedElementsAre(Vm("vm-1")));
  EXPECT_THAT(view.pMap.at(Host("h-2")), UnorderedElementsAre(Vm("vm-1")));
  EXPECT_THAT(events, ElementsAre(ResourceEvent{ResourceAvailable, Vm("vm-1"), Host("h-1")},
                                  ResourceEvent{ResourceAvailable, Vm("vm-1"), Host("h-2")}));

  events.clear();
  // The update keeps h-2 without an event, drops h-1 and adds h-3. The event for the removal comes
  // first.
  Apply(Vm("vm-1"), Found(Bridge("b-1"), {Host("h-2"), Host("h-3")}), &events);
  EXPECT_THAT(view.rMap.at(Vm("vm-1")).providerSet, ElementsAre(Host("h-2"), Host("h-3")));
  // h-1 had no other resource, so its key has to disappear instead of keeping an empty set.
  EXPECT_FALSE(view.pMap.contains(Host("h-1")));
  EXPECT_THAT(events, ElementsAre(ResourceEvent{ResourceUnavailable, Vm("vm-1"), Host("h-1")},
                                  ResourceEvent{ResourceAvailable, Vm("vm-1"), Host("h-3")}));

  // A null event list is allowed, and the removal still has to clear all three maps.
  view.deleteResourceInfo(Vm("vm-1"), nullptr);
  EXPECT_TRUE(view.rMap.empty());
  EXPECT_TRUE(view.pMap.empty());
  EXPECT_TRUE(view.bMap.empty());
}

TEST_F(ResourceViewTest, ABridgeIdBelongsToItsLatestHolderThroughEveryChange) {
  Hold(Vm("vm-1"));
  Hold(Vm("vm-2"));
  Apply(Vm("vm-1"), Found(Bridge("b-shared"), {Host("h-1")}));
  Apply(Vm("vm-2"), Found(Bridge("b-shared"), {Host("h-1")}));
  // vm-1 still records b-shared in its own entry, but the lookup has passed to vm-2, which came
  // later.
  EXPECT_EQ(ResourceOf(view, Bridge("b-shared")), "vm-2");

  // The first holder moves to a bridge id of its own: the shared one stays with the second.
  Apply(Vm("vm-1"), Found(Bridge("b-1"), {Host("h-1")}));
  // vm-1 gives up a bridge id whose mapping names vm-2. The view compares the address of the
  // holder, so that mapping is not erased.
  EXPECT_EQ(ResourceOf(view, Bridge("b-shared")), "vm-2");
  EXPECT_EQ(ResourceOf(view, Bridge("b-1")), "vm-1");

  // The second takes the first's and gives the shared one up.
  Apply(Vm("vm-2"), Found(Bridge("b-1"), {Host("h-1")}));
  EXPECT_EQ(ResourceOf(view, Bridge("b-shared")), "");
  EXPECT_EQ(ResourceOf(view, Bridge("b-1")), "vm-2");

  // The first, gone, takes nothing of the second's with it; the second, gone, leaves nothing.
  view.deleteResourceInfo(Vm("vm-1"), nullptr);
  // vm-1 still recorded b-1 when it was removed, as vm-2 had taken only the lookup. Erasing by
  // bridge id alone would have broken vm-2's mapping here.
  EXPECT_EQ(ResourceOf(view, Bridge("b-1")), "vm-2");
  view.deleteResourceInfo(Vm("vm-2"), nullptr);
  EXPECT_TRUE(view.bMap.empty());
}

TEST_F(ResourceViewTest, BridgeIdsLeadToTheirResourcesAsTheMapsGrowAndShrink) {
  // Enough entries to make the maps rehash many times. The keys and values of bMap refer into rMap
  // entries, which stay in place when an unordered_map rehashes.
  constexpr int kResources = 3000;
  for (int i = 0; i < kResources; ++i) {
    const std::string n = std::to_string(i);
    Hold(Vm("vm-" + n));
    // Seven hosts are shared by all the resources, so removals also work on provider sets with
    // many members.
    Apply(Vm("vm-" + n), Found(Bridge("b-" + n), {Host("h-" + std::to_string(i % 7))}));
  }
  // Every even number goes, which leaves 1500 of the 3000 bridge ids.
  for (int i = 0; i < kResources; i += 2) {
    view.deleteResourceInfo(Vm("vm-" + std::to_string(i)), nullptr);
  }
  ASSERT_EQ(view.bMap.size(), static_cast<size_t>(kResources / 2));
  for (int i = 0; i < kResources; ++i) {
    const std::string n = std::to_string(i);
    // For example, b-4 must lead nowhere and b-5 to vm-5. A reference to a removed or moved entry
    // would show up as a wrong name.
    EXPECT_EQ(ResourceOf(view, Bridge("b-" + n)), i % 2 == 0 ? "" : "vm-" + n) << n;
  }
}

}  // namespace
}  // namespace peldor::prm
