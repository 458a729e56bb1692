// The manager's start in each environment and its listener, with a fake acquisition-spec manager
// and type collectors that record what reaches them.
#include "collectionmgr/collectionmgr.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "collectionmgr/collection_fakes_test_util.h"
#include "collectionmgr/listener.h"
#include "collectionmgr/logger.h"
#include "plogger/log_capture.h"
#include "testing/eventually.h"
#include "testing/source_root.h"

namespace peldor::collectionmgr {
namespace {

using peldor::testing::Eventually;

constexpr const char* kNilArguments =
    "Error: Arguments cannot be nil, interface implementations cannot be nil";

// The search resumes one character after each hit, so overlapping occurrences count as well: "aa"
// is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Records the ids of the events it is handed, in order; panics on the id `panicOn`.
class RecordingTypeCollector final : public collectorTypeInterface {
 public:
  // The specs in these tests have ids from 1 up, so the default of -1 means no panic.
  explicit RecordingTypeCollector(dbs::DbID panicOn = -1) : panicOn_(panicOn) {}

  void cancelAllCollectors() override {
    std::lock_guard lock(mu_);
    ++cancels_;
  }
  void handleAcqSpecManagerEvent(const Event& event) override {
    // Throws before the lock is taken and before the id is recorded, so the event that panics is
    // missing from Ids().
    if (event.AcqSpec->Id == panicOn_) throw base::Panic(base::Error::New("collector broke"));
    std::lock_guard lock(mu_);
    ids_.push_back(event.AcqSpec->Id);
  }
  std::vector<dbs::DbID> Ids() const {
    std::lock_guard lock(mu_);
    return ids_;
  }
  int Cancels() const {
    std::lock_guard lock(mu_);
    return cancels_;
  }

 private:
  const dbs::DbID panicOn_;
  mutable std::mutex mu_;
  std::vector<dbs::DbID> ids_;
  int cancels_ = 0;
};

// Exists to satisfy Start's check for a dispatcher in the agent environment.
class RefusingDispatcher final : public oapdatadispatcher::Interface {
 public:
  bool PostData(std::shared_ptr<oapdatadispatcher::DataPayload>) override { return false; }
};

class ApplianceEndpoint final : public inventorytest::FailingApplianceHelper {
 public:
  std::string GetSltsaEndpointURL(const base::Context&) override {
    return "https://appl.example:8443/x";
  }
};

// Complete for the appliance: RuntimeEnv stays empty, which counts as blank, and the members Start
// requires there are set. Tests then clear or replace single members.
Config ApplianceConfig(std::shared_ptr<FakeAcqSpecManager> specs) {
  Config c;
  c.AcqSpecManager = std::move(specs);
  c.ProviderPool = std::make_shared<FakePool>(std::make_shared<FakeNaxtProvider>());
  c.Inventory = std::make_shared<FixedUuidInventory>();
  c.StreamDataHandler = std::make_shared<RecordingStreamHandler>();
  c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  return c;
}

// A listener over `routes` on a thread of its own, ended by the test.
class Listener {
 public:
  // The task refers to the caller's `routes`, which must therefore outlive the Listener; the tests
  // declare the table first. Context, events and snapshot are copied into the task, since they are
  // locals and parameters of this constructor.
  Listener(const routingTable& routes, std::optional<base::Chan<Event>> events,
           std::vector<Event> snapshot) {
    base::Context ctx;
    std::tie(ctx, cancel_) = base::WithCancel(base::Context::Background());
    task_ = std::jthread([=, &routes] {
      listenForAcqSpecEvent(ctx, routes, events, snapshot,
                            util::recoverable::OnPanicRecoverSilently);
    });
  }
  ~Listener() { End(); }
  // May run twice, once from the test and once from the destructor: after the first join the
  // thread is no longer joinable, so the second call does not wait.
  void End() {
    cancel_();
    if (task_.joinable()) task_.join();
  }

 private:
  base::CancelFunc cancel_;
  std::jthread task_;
};

// The snapshot's NAXT spec reaches the NAXT collector, which streams the shipped counters, and
// its OBS spec reaches the observability collector.
TEST(CollectionManagerStart, ABlankEnvironmentIsTheApplianceAndListens) {
  // Declared before the handle and so destroyed after it, which keeps the capture in place until
  // the manager's tasks have ended.
  plogger::LogCapture log(Loggers());
  auto specs = std::make_shared<FakeAcqSpecManager>(
      std::vector<Event>{SpecEvent(EType::NEW, 1, "OBS"), SpecEvent(EType::NEW, 2, "NAXT")});
  auto naxt = std::make_shared<FakeNaxtProvider>();
  Config c = ApplianceConfig(specs);
  c.ProviderPool = std::make_shared<FakePool>(naxt);
  c.NaxtQuerySpecFilePath = peldor::testing::SourceRoot() + "/resources/naxtqueryspec/naxtqueryspec.json";
  // Blanks and a tab, to show that an environment of white space is treated like an empty one.
  c.RuntimeEnv = " \t ";
  Handle handle = Start(c);
  // Can be read without waiting, because Start asks for the channel on the caller's thread.
  ASSERT_EQ(specs->capacities, std::vector<std::size_t>{2000});
  // The observability collector asks the same fake provider for its stream, which comes without
  // a connection.
  ASSERT_TRUE(Eventually([&] { return naxt->Streams().size() == 2; }));
  // Two streams but one created query: only the NAXT collector creates one. ASSERT guards the
  // index access that follows.
  ASSERT_EQ(naxt->Creates().size(), 1u);
  EXPECT_TRUE(naxt->Creates()[0].CounterInstances.empty());
  EXPECT_TRUE(Eventually([&] {
    return log.Text().find("Received invalid connection instance") != std::string::npos;
  }));
}

// Covers the agent environment with and without the "onprem" provider id, and an environment the
// manager does not know. In each case Start must succeed without asking for an event channel.
TEST(CollectionManagerStart, OtherEnvironmentsCheckTheirMembersAndListenToNothing) {
  struct Case {
    const char* env;
    const char* providerId;
  };
  for (const Case& tc : {Case{"OrlakAgentPlatform", "cloud"}, Case{"OrlakAgentPlatform", "onprem"},
                         Case{"somewhere-else", ""}}) {
    SCOPED_TRACE(tc.env + std::string("/") + tc.providerId);
    auto specs = std::make_shared<FakeAcqSpecManager>();
    Config c = ApplianceConfig(specs);
    // Start must accept the missing stream handler here, as it is required on the appliance only.
    c.StreamDataHandler = nullptr;
    c.RuntimeEnv = tc.env;
    c.OapProviderID = tc.providerId;
    // At this point the dispatcher is still unset, which must make Start throw in the agent
    // environment and nowhere else.
    if (std::string(tc.env) == "OrlakAgentPlatform") {
      EXPECT_THROW(Start(c), base::Panic) << "no dispatcher";
    }
    c.OapDataDispatcher = std::make_shared<RefusingDispatcher>();
    // The on-premises agent starts its peer collector, which needs the appliance's address.
    c.SltsaHelper = std::make_shared<ApplianceEndpoint>();
    Handle handle = Start(c);
    EXPECT_TRUE(specs->capacities.empty());
  }
}

// Each case clears one member of an otherwise complete configuration, so the panic can only come
// from that member.
TEST(CollectionManagerStart, MissingMembersPanicWithTheNilArgumentsText) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*clear)(Config&);
  };
  const Case cases[] = {
      {"acquisition-spec manager", [](Config& c) { c.AcqSpecManager = nullptr; }},
      {"pool", [](Config& c) { c.ProviderPool = nullptr; }},
      {"inventory", [](Config& c) { c.Inventory = nullptr; }},
      {"stream handler on the appliance", [](Config& c) { c.StreamDataHandler = nullptr; }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    plogger::LogCapture log(Loggers());
    auto specs = std::make_shared<FakeAcqSpecManager>();
    Config c = ApplianceConfig(specs);
    tc.clear(c);
    EXPECT_THROW(Start(c), base::Panic);
    EXPECT_NE(log.Text().find(kNilArguments), std::string::npos) << log.Text();
    // Shows that the checks come before the event channel is created.
    EXPECT_TRUE(specs->capacities.empty());
  }
}

TEST(CollectionManagerStart, ALiveEventOfAnUnroutedTypeIsLoggedAndIgnored) {
  plogger::LogCapture log(Loggers());
  auto specs = std::make_shared<FakeAcqSpecManager>();
  Handle handle = Start(ApplianceConfig(specs));
  // Sent after Start, so the event arrives through the channel and not in the snapshot, which is
  // empty here.
  ASSERT_TRUE(specs->events.TrySend(SpecEvent(EType::NEW, 1, "DURV")));
  ASSERT_TRUE(Eventually([&] {
    return log.Text().find("Unknown resource type. Ignoring the event.") != std::string::npos;
  }));
  EXPECT_NE(log.Text().find("\"RsrcType\": \"DURV\""), std::string::npos) << log.Text();
}

// Of the snapshot, 1 and 5 reach the NAXT collector, 2 makes it panic, 3 has no route and 4 goes
// to the OBS collector. The live event 6 must follow the snapshot, which gives 1, 5, 6 for NAXT.
TEST(CollectionManagerListener, HandsTheSnapshotOnInOrderAndSurvivesAPanickingCollector) {
  auto naxt = std::make_shared<RecordingTypeCollector>(/*panicOn=*/2);
  auto obs = std::make_shared<RecordingTypeCollector>();
  routingTable routes{{"NAXT", naxt}, {"OBS", obs}};
  std::vector<Event> snapshot = {SpecEvent(EType::NEW, 1, "NAXT"), SpecEvent(EType::NEW, 2, "NAXT"),
                                 SpecEvent(EType::NEW, 3, "DURV"), SpecEvent(EType::NEW, 4, "OBS"),
                                 SpecEvent(EType::NEW, 5, "NAXT")};
  base::Chan<Event> events(16);
  Listener listener(routes, events, snapshot);
  ASSERT_TRUE(events.TrySend(SpecEvent(EType::DELETED, 6, "NAXT")));
  // One wait covers both collectors: events are handled one at a time in order, so by the time
  // NAXT has 5 and 6, OBS already has 4.
  ASSERT_TRUE(Eventually([&] { return naxt->Ids().size() == 3; }));
  listener.End();
  EXPECT_EQ(naxt->Ids(), (std::vector<dbs::DbID>{1, 5, 6}));
  EXPECT_EQ(obs->Ids(), std::vector<dbs::DbID>{4});
}

// A closed channel does not end the listener; only the context does. The type collectors must
// therefore see no cancel after the close and exactly one each after End().
TEST(CollectionManagerListener, AClosedChannelIsLoggedOnceAndTheEndCancelsEveryType) {
  plogger::LogCapture log(Loggers());
  auto naxt = std::make_shared<RecordingTypeCollector>();
  auto obs = std::make_shared<RecordingTypeCollector>();
  routingTable routes{{"NAXT", naxt}, {"OBS", obs}};
  base::Chan<Event> events(16);
  Listener listener(routes, events, {});
  events.Close();
  const std::string closed =
      "AcqSpec Event channel is closed. Still waiting for explicit cancel on the context.";
  ASSERT_TRUE(Eventually([&] { return log.Text().find(closed) != std::string::npos; }));
  EXPECT_EQ(naxt->Cancels(), 0);
  listener.End();
  // Counted after End() has joined the task, so no further line can appear while the test
  // compares.
  EXPECT_EQ(Count(log.Text(), closed), 1u);
  EXPECT_EQ(Count(log.Text(), "Issuing cancel request to all type collectors."), 1u);
  EXPECT_EQ(naxt->Cancels(), 1);
  EXPECT_EQ(obs->Cancels(), 1);
}

}  // namespace
}  // namespace peldor::collectionmgr
