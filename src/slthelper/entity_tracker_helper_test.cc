// The three kinds of tracker: which server events each follows and what each becomes, events of
// other kinds or without the arguments a conversion reads, and the tracker that never delivers.
#include "slthelper/entity_tracker_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "plogger/log_capture.h"
#include "slthelper/logger.h"
#include "slthelper/noop_tracker.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/registry.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;
namespace reflect = base::reflect;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// Host-1 and host-2 are kept apart so that a test can tell a migration's destination from its
// source. The values must match those that Event() writes into its arguments, since the converted
// ids are compared with these constants.
const pcommon::RsrcId kHost{pcommon::RsrcTypeHost, "host-1", "moid"};
const pcommon::RsrcId kSource{pcommon::RsrcTypeHost, "host-2", "moid"};
const pcommon::RsrcId kVm{pcommon::RsrcTypeVM, "vm-1", "moid"};
const pcommon::RsrcId kDvs{pcommon::RsrcTypeDVS, "dvs-1", "moid"};

// An event of the record type `kind`, as the decoder holds it (by reference), naming host-1,
// vm-1 and dvs-1 (as `Host`, `Vm`, `Dvs`, `SourceHost` = host-2, `HostJoined` and `HostLeft` =
// host-1); `edit` changes the record before it is held.
types::BaseEvent Event(std::string_view kind, std::function<void(void* record)> edit = {}) {
  // The types have to be registered before the lookup by name, and `kind` must name a registered
  // event record, since everything below builds on the type found.
  types::RegisterTypes();
  const reflect::Type* type = types::Types(kind);
  EXPECT_NE(type, nullptr) << kind;
  const reflect::Type* ref = type->pointer;
  // The holder is a pointer to the record and `record` is the address it points to, so whatever is
  // written through `record` is carried by the returned event.
  std::shared_ptr<void> holder = ref->New();
  void* record = ref->ops.deref(holder.get());
  auto* e =
      static_cast<types::Event*>(types::FindPart(type, record, reflect::TypeOf<types::Event>()));
  e->Host = types::HostEventArgument{"esx-1", {"HostSystem", "host-1"}};
  e->Vm = types::VmEventArgument{"web", {"VirtualMachine", "vm-1"}};
  e->Dvs = types::DvsEventArgument{"dvs", {"DistributedVirtualSwitch", "dvs-1"}};
  // FindPart gives null when the record has no such part, so this block and the two after it act
  // only on kinds that have it. QuorvVmMigratedEvent gets its source host here too, which the
  // migration checks in EachKindFillsItsIds rely on.
  if (auto* moved = static_cast<types::VmMigratedEvent*>(
          types::FindPart(type, record, reflect::TypeOf<types::VmMigratedEvent>()))) {
    moved->SourceHost = {"esx-2", {"HostSystem", "host-2"}};
  }
  if (auto* joined = static_cast<types::DvsHostJoinedEvent*>(
          types::FindPart(type, record, reflect::TypeOf<types::DvsHostJoinedEvent>()))) {
    joined->HostJoined = {"esx-1", {"HostSystem", "host-1"}};
  }
  if (auto* left = static_cast<types::DvsHostLeftEvent*>(
          types::FindPart(type, record, reflect::TypeOf<types::DvsHostLeftEvent>()))) {
    left->HostLeft = {"esx-1", {"HostSystem", "host-1"}};
  }
  // The edit runs last so that it can clear or replace the arguments filled in above. It receives
  // the address of the whole record, so an edit that casts it straight to Event depends on that
  // part standing at the start of the record.
  if (edit) edit(record);
  types::BaseEvent held;
  held.Set(ref, std::move(holder));
  return held;
}

std::vector<std::string> Keys(const trackerEventsMap& map) {
  std::vector<std::string> out;
  for (const auto& [name, type] : map) out.push_back(name);
  return out;
}

TEST(EntityTrackerHelperTest, EveryFollowedEventBecomesItsKindOfChange) {
  struct Kind {
    std::shared_ptr<trackerHelper> helper;
    const trackerEventsMap& map;
    pcommon::RsrcType type;
    std::size_t size;
  };
  const Kind kinds[] = {
      {newHostTrackerHelper(), hostEventsMap(), pcommon::RsrcTypeHost, 17},
      {newVmTrackerHelper(), vmEventsMap(), pcommon::RsrcTypeVM, 3},
      {newDvsTrackerHelper(), dvsEventsMap(), pcommon::RsrcTypeDVS, 2},
  };
  for (const Kind& k : kinds) {
    // The sizes are pinned because the loop below walks the map itself and so could not notice a
    // missing entry. Adding or dropping a followed event means changing the count here.
    EXPECT_EQ(k.map.size(), k.size) << k.type.str();
    EXPECT_EQ(k.helper->getEntityType(), k.type);
    EXPECT_EQ(k.helper->getConfiguration().channelSize, 100);
    EXPECT_EQ(k.helper->getConfiguration().readNextPageSize, 1000);
    EXPECT_THAT(k.helper->getEventsList(), UnorderedElementsAreArray(Keys(k.map)));
    // Each key doubles as a record type name: Event(name) builds a record of that type, and its
    // conversion must give the change listed for it in the same map.
    for (const auto& [name, expected] : k.map) {
      auto [event, err] = k.helper->convertToTrackerEvent(Event(name));
      ASSERT_FALSE(err) << name << ": " << err.Text();
      EXPECT_EQ(event.EventID, expected) << name;
    }
  }
  // These expectations are spelled out by hand, because the loop above takes its expected values
  // from the maps and would accept a wrong one.
  const std::pair<const char*, pcommon::TrackerEventType> some[] = {
      {"HostConnectedEvent", pcommon::TEventAvailable},
      {"QuorvExitStandbyModeFailedEvent", pcommon::TEventTempUnavailable},
      {"HostRemovedEvent", pcommon::TEventUnavailable},
      {"HostIpChangedEvent", pcommon::TEventAttributeUpdate},
      {"VmRemovedEvent", pcommon::TEventUnavailable},
      {"DvsHostJoinedEvent", pcommon::TEventAvailable},
      {"DvsHostLeftEvent", pcommon::TEventUnavailable},
  };
  for (const auto& [name, type] : some) {
    // The prefix picks the map, and whatever starts with neither Vm nor Dvs goes to the host map.
    // That suits QuorvExitStandbyModeFailedEvent, but a row for QuorvVmMigratedEvent would be
    // looked up among the host events, where at() finds no such key.
    const trackerEventsMap& map = std::string_view(name).starts_with("Vm")    ? vmEventsMap()
                                  : std::string_view(name).starts_with("Dvs") ? dvsEventsMap()
                                                                              : hostEventsMap();
    EXPECT_EQ(map.at(name), type) << name;
  }
}

TEST(EntityTrackerHelperTest, EachKindFillsItsIds) {
  auto host = newHostTrackerHelper()->convertToTrackerEvent(Event("HostIpChangedEvent"));
  ASSERT_FALSE(host.err);
  EXPECT_EQ(host.value.EventID, pcommon::TEventAttributeUpdate);
  EXPECT_EQ(host.value.ObjectID, kHost);
  // A host is its own provider, so the flag is set and both provider ids stay empty.
  EXPECT_TRUE(host.value.IsProvider);
  EXPECT_FALSE(host.value.ProviderID.has_value());
  EXPECT_FALSE(host.value.ProviderID2.has_value());

  for (const char* moved : {"VmMigratedEvent", "QuorvVmMigratedEvent"}) {
    auto vm = newVmTrackerHelper()->convertToTrackerEvent(Event(moved));
    ASSERT_FALSE(vm.err) << moved << ": " << vm.err.Text();
    EXPECT_EQ(vm.value.EventID, pcommon::TEventAttributeUpdate);
    EXPECT_EQ(vm.value.ObjectID, kVm);
    EXPECT_FALSE(vm.value.IsProvider);
    // A migration names two hosts: the source comes from SourceHost (host-2) and the destination
    // from the common Host argument (host-1). Swapping the two in the conversion would fail here.
    EXPECT_EQ(vm.value.ProviderID, kSource) << "the source host";
    EXPECT_EQ(vm.value.ProviderID2, kHost) << "the destination host";
  }
  auto removed = newVmTrackerHelper()->convertToTrackerEvent(Event("VmRemovedEvent"));
  ASSERT_FALSE(removed.err);
  EXPECT_EQ(removed.value.EventID, pcommon::TEventUnavailable);
  EXPECT_EQ(removed.value.ObjectID, kVm);
  EXPECT_EQ(removed.value.ProviderID, kHost);
  // Only a migration has a second host; a removal reports just the one the VM was on.
  EXPECT_FALSE(removed.value.ProviderID2.has_value());

  for (const char* member : {"DvsHostJoinedEvent", "DvsHostLeftEvent"}) {
    auto dvs = newDvsTrackerHelper()->convertToTrackerEvent(Event(member, [](void* record) {
      // The switch's own Host argument is not what names the member.
      static_cast<types::Event*>(record)->Host =
          types::HostEventArgument{"x", {"HostSystem", "host-9"}};
    }));
    ASSERT_FALSE(dvs.err) << member << ": " << dvs.err.Text();
    EXPECT_EQ(dvs.value.ObjectID, kDvs);
    EXPECT_TRUE(dvs.value.IsProvider);
    // With Host changed to host-9, the expected host-1 can only have come from HostJoined or
    // HostLeft.
    EXPECT_EQ(dvs.value.ProviderID, kHost) << member;
    EXPECT_FALSE(dvs.value.ProviderID2.has_value());
  }
}

TEST(EntityTrackerHelperTest, EventsOfOtherKindsOrWithoutTheirArgumentsFail) {
  // The capture is set up before the first conversion, so that it holds the log text checked at
  // the end of the test.
  plogger::LogCapture log{Loggers()};
  auto other = newVmTrackerHelper()->convertToTrackerEvent(Event("HostConnectedEvent"));
  EXPECT_EQ(other.err.Text(), "Invalid SLT event received: HostConnectedEvent");
  // An event that holds no record has no type name to report, so the message ends after the colon.
  EXPECT_EQ(newHostTrackerHelper()->convertToTrackerEvent(types::BaseEvent{}).err.Text(),
            "Invalid SLT event received: ");

  // Each row takes one argument away from an event its helper does follow, and `argument` is the
  // name the error must give, as in "VmRemovedEvent has no Vm argument".
  struct Case {
    std::shared_ptr<trackerHelper> helper;
    const char* kind;
    std::function<void(void*)> edit;
    const char* argument;
  };
  // An argument counts as missing in more than one form: the optional is reset, the whole argument
  // is blank, or, as for HostShutdownEvent, it is present but its reference has an empty value.
  const Case cases[] = {
      {newVmTrackerHelper(), "VmMigratedEvent",
       [](void* r) { static_cast<types::VmMigratedEvent*>(r)->SourceHost = {}; }, "SourceHost"},
      {newVmTrackerHelper(), "VmMigratedEvent",
       [](void* r) { static_cast<types::Event*>(r)->Host.reset(); }, "Host"},
      {newVmTrackerHelper(), "VmRemovedEvent",
       [](void* r) { static_cast<types::Event*>(r)->Vm.reset(); }, "Vm"},
      {newHostTrackerHelper(), "HostShutdownEvent",
       [](void* r) { static_cast<types::Event*>(r)->Host->Host.Value.clear(); }, "Host"},
      {newDvsTrackerHelper(), "DvsHostLeftEvent",
       [](void* r) { static_cast<types::DvsHostLeftEvent*>(r)->HostLeft = {}; }, "HostLeft"},
      {newDvsTrackerHelper(), "DvsHostJoinedEvent",
       [](void* r) { static_cast<types::Event*>(r)->Dvs.reset(); }, "Dvs"},
  };
  for (const Case& c : cases) {
    auto [event, err] = c.helper->convertToTrackerEvent(Event(c.kind, c.edit));
    ASSERT_TRUE(err) << c.kind << " without " << c.argument;
    EXPECT_EQ(err.Text(), std::string(c.kind) + " has no " + c.argument + " argument");
  }

  // A switch helper whose map names an event its conversion does not know.
  auto [event, err] =
      constructDvsTrackerEvent(Event("HostConnectedEvent"), pcommon::TEventAvailable);
  // Calling the conversion directly passes by the helper's check of the event name, which would
  // have answered with the "Invalid SLT event received" text seen above. The error stays short,
  // and the event itself is written to the log.
  EXPECT_EQ(err.Text(), "Unsupported TrackerEvent received");
  EXPECT_THAT(log.Text(), HasSubstr("Unsupported TrackerEvent received: \t{"));
  EXPECT_THAT(log.Text(), HasSubstr("\"tEvent\": {"));
}

TEST(NoopTrackerTest, CanBeClaimedAgainAndNeverDelivers) {
  noopTracker tracker;
  base::Chan<trackerEventBatch> first = tracker.ClaimEventsChannel();
  tracker.SetFilter(true);
  base::Chan<trackerEventBatch> second = tracker.ClaimEventsChannel();
  // A second claim gives a new channel instead of failing or sharing the first, with a filter
  // change in between making no difference.
  EXPECT_FALSE(first == second);
  EXPECT_EQ(first.Cap(), 0u);
  // The channel stays open though nothing arrives, so a reader sees silence and not the end of the
  // stream.
  EXPECT_FALSE(first.IsClosed());
  EXPECT_FALSE(second.TryRecv().has_value());
}

}  // namespace
}  // namespace peldor::slthelper
