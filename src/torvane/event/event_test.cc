// The event manager and history collector against the stand-in management server: the filter
// a collector is made with, pages forward and backward with their concrete event records, the
// latest page, events of unknown types, and destroying a collector.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/event/manager.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::event {
namespace {

using ::testing::HasSubstr;

using peldor::testing::kCtx;

// The record type an event is, by name.
std::string KindOf(const types::BaseEvent& e) {
  // Pointer types are followed down to the record they point to, so the name is the same whether
  // an event is held directly or through a pointer. An event without a type gives "".
  const base::reflect::Type* t = e.type();
  while (t != nullptr && t->kind == base::reflect::Kind::kPtr) t = t->elem;
  return t == nullptr ? "" : t->name;
}

std::vector<std::string> Kinds(const std::vector<types::BaseEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(KindOf(e));
  return out;
}

constexpr std::string_view kHost =
    "<host><name>esx-1</name><host type=\"HostSystem\">host-1</host></host>";
constexpr std::string_view kMigrated =
    "<vm><name>web</name><vm type=\"VirtualMachine\">vm-1</vm></vm>"
    "<sourceHost><name>esx-2</name><host type=\"HostSystem\">host-2</host></sourceHost>";

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = property::LoggedInClient(server_); }

  // Makes a collector, with no restriction by default. The tests call it once on a fresh server,
  // so the collector is "session[events]1".
  HistoryCollector Collector(types::EventFilterSpec filter = {}) {
    auto [c, err] = NewManager(client_).CreateCollectorForEvents(kCtx, std::move(filter));
    EXPECT_FALSE(err) << err.Text();
    return c;
  }

  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(EventTest, FilterSendsOnlyTheMembersSet) {
  // Counted after the login, so requests sent by SetUp do not disturb the comparison.
  const std::size_t before = server_.Requests().size();
  Manager m = NewManager(client_);
  EXPECT_EQ(server_.Requests().size(), before) << "making the manager sends nothing";
  EXPECT_EQ(m.Common.Reference(), (types::ManagedObjectReference{"EventManager", "EventManager"}));

  types::EventFilterSpec filter;
  filter.EventTypeId = {"HostConnectedEvent", "QuorvVmMigratedEvent"};
  types::EventFilterSpecByTime time;
  // emplace creates the optional time and UnmarshalText fills it, returning an error that must be
  // empty. EndTime-like limits are left unset and so have no element in the body.
  ASSERT_FALSE(time.BeginTime.emplace().UnmarshalText("2024-05-01T12:00:00Z"));
  filter.Time = time;
  auto [c, err] = m.CreateCollectorForEvents(kCtx, filter);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(c.Reference(),
            (types::ManagedObjectReference{"EventHistoryCollector", "session[events]1"}));
  EXPECT_EQ(server_.EventBeginTime("session[events]1"), "2024-05-01T12:00:00Z");
  // The time comes before the type ids although it was set after them: the order on the wire is
  // that of the record's members, not of the assignments. A list member repeats its element once
  // per entry.
  EXPECT_THAT(server_.Requests("CreateCollectorForEvents").back().body,
              HasSubstr("<_this type=\"EventManager\">EventManager</_this><filter><time>"
                        "<beginTime>2024-05-01T12:00:00Z</beginTime></time>"
                        "<eventTypeId>HostConnectedEvent</eventTypeId>"
                        "<eventTypeId>QuorvVmMigratedEvent</eventTypeId></filter>"));
}

TEST_F(EventTest, PagesKeepOrderAndRecordTypes) {
  HistoryCollector c = Collector();
  // A collector with nothing to read gives an empty page and no error, so callers can tell "no
  // events yet" from a failure.
  auto [empty, empty_err] = c.ReadNextEvents(kCtx, 10);
  EXPECT_FALSE(empty_err);
  EXPECT_TRUE(empty.empty());

  // Added after the collector was made, and the next read still finds them.
  server_.AddEvent("QuorvVmMigratedEvent", std::string(kMigrated));
  server_.AddEvent("HostConnectedEvent", std::string(kHost));
  server_.AddEvent("DvsHostJoinedEvent",
                   "<hostJoined><name>esx-3</name><host type=\"HostSystem\">host-3</host>"
                   "</hostJoined>");
  auto [page, err] = c.ReadNextEvents(kCtx, 10);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Kinds(page), (std::vector<std::string>{"QuorvVmMigratedEvent", "HostConnectedEvent",
                                                   "DvsHostJoinedEvent"}));
  // The event is a QuorvVmMigratedEvent, yet it is asked for as a VmMigratedEvent: PartOf also
  // finds the base record inside a more specific one.
  const auto* migrated = dal25::types::PartOf<types::VmMigratedEvent>(page[0]);
  ASSERT_NE(migrated, nullptr);
  EXPECT_EQ(migrated->SourceHost.Host.Value, "host-2");
  ASSERT_TRUE(migrated->Vm.has_value());
  EXPECT_EQ(migrated->Vm->Vm.Value, "vm-1");
  // The server numbers events from 1 in the order they were added.
  EXPECT_EQ(migrated->Key, 1);
  const auto* joined = dal25::types::PartOf<types::DvsHostJoinedEvent>(page[2]);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->HostJoined.Name, "esx-3");
  EXPECT_THAT(server_.Requests("ReadNextEvents").back().body, HasSubstr("<maxCount>10</maxCount>"));

  // The forward read took all three events, so the position is at the end. Two events backward are
  // therefore the second and third, still listed oldest first and not reversed.
  auto [back, back_err] = c.ReadPreviousEvents(kCtx, 2);
  ASSERT_FALSE(back_err);
  EXPECT_EQ(Kinds(back), (std::vector<std::string>{"HostConnectedEvent", "DvsHostJoinedEvent"}));
}

TEST_F(EventTest, LatestPageAndUnknownEvents) {
  types::EventFilterSpec hosts;
  // HostVanishedEvent passes this filter but has no record type on the client, while
  // VmRemovedEvent is known and filtered out. The four events added below thus cover both ways of
  // missing from a page.
  hosts.EventTypeId = {"HostConnectedEvent", "HostVanishedEvent", "HostRemovedEvent"};
  HistoryCollector c = Collector(hosts);
  server_.AddEvent("HostConnectedEvent", std::string(kHost));
  server_.AddEvent("VmRemovedEvent", "");
  server_.AddEvent("HostVanishedEvent", std::string(kHost));
  server_.AddEvent("HostRemovedEvent", std::string(kHost));

  auto [latest, latest_err] = c.LatestPage(kCtx);
  ASSERT_FALSE(latest_err) << latest_err.Text();
  // The unknown event is skipped without an error, and the events around it are kept.
  EXPECT_EQ(Kinds(latest), (std::vector<std::string>{"HostConnectedEvent", "HostRemovedEvent"}));
  // The latest page is a property of the collector, read through the property collector and not by
  // a paging call.
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>latestPage</pathSet>"));

  // Reading the latest page does not move the paging position: the first forward read still starts
  // with the first event.
  auto [page, err] = c.ReadNextEvents(kCtx, 10);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Kinds(page), (std::vector<std::string>{"HostConnectedEvent", "HostRemovedEvent"}));
  const auto* removed = dal25::types::PartOf<types::Event>(page[1]);
  ASSERT_NE(removed, nullptr);
  // Key 4 shows that the two events left out were numbered all the same: the filtered one is 2 and
  // the unknown one 3.
  EXPECT_EQ(removed->Key, 4);
}

TEST_F(EventTest, DestroyAndFailures) {
  HistoryCollector c = Collector();
  // Replaces the answer to this one method with a fault, whose message must reach the caller's
  // error text.
  server_.Inject("ReadNextEvents", testing::MgmtServer::NotAuthenticatedFault());
  auto [none, err] = c.ReadNextEvents(kCtx, 5);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), HasSubstr("The session is not authenticated."));
  EXPECT_TRUE(none.empty());
  // Without this the last read would fail because of the injected fault and prove nothing about
  // the destroyed collector.
  server_.ClearInjections();

  ASSERT_FALSE(c.Destroy(kCtx));
  auto destroyed = server_.Requests("DestroyCollector");
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_THAT(destroyed[0].body,
              HasSubstr(R"(<_this type="EventHistoryCollector">session[events]1</_this>)"));
  // The local object still holds its reference after Destroy, so the call is made and fails.
  EXPECT_TRUE(c.ReadNextEvents(kCtx, 5).err) << "the collector is gone";
}

}  // namespace
}  // namespace peldor::torvane::event
