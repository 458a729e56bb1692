/*
 * Tests what Start does with its configuration and with what the store already holds. The first
 * test runs changed copies of the fixture's configuration through Start and checks either the text
 * of the panic or a full start and shutdown. The others prepare the store, or leave it empty,
 * before StartManager, because the stored rows are read during the start. They then look at the
 * manager's view, the counter handles, the log and the count of panics.
 */
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "ppm/ppm_test_util.h"

namespace peldor::ppm {
namespace {

// The cases pin both the limits and the order of the checks: missing parts first, then the
// periods, then the time-out. The provider period is accepted from 10 s to 3600 s inclusive, so 9
// s and 3601 s are the nearest refused values.
TEST_F(PpmTest, StartRefusesABadConfigurationInOrder) {
  const struct {
    const char* name;
    std::function<void(Configuration&)> change;
    const char* panic;  // nullptr: Start runs
  } cases[] = {
      {"provider period 5 s", [](Configuration& c) { c.ProviderPeriod = 5s; },
       "Period time is out of acceptable bounds"},
      {"provider period 9 s", [](Configuration& c) { c.ProviderPeriod = 9s; },
       "Period time is out of acceptable bounds"},
      {"provider period 3601 s", [](Configuration& c) { c.ProviderPeriod = 3601s; },
       "Period time is out of acceptable bounds"},
      {"provider period 7200 s", [](Configuration& c) { c.ProviderPeriod = 7200s; },
       "Period time is out of acceptable bounds"},
      {"counter period 3601 s", [](Configuration& c) { c.CounterPeriod = 3601s; },
       "Period time is out of acceptable bounds"},
      {"time-out -1 s", [](Configuration& c) { c.ExternalOpTimeout = -1s; },
       "Timing out to an external blocking operation must be positive integer"},
      {"bad period before bad time-out",
       [](Configuration& c) {
         // Both values are bad, so the text tells which check came first: the period's.
         c.ProviderPeriod = 5s;
         c.ExternalOpTimeout = -1s;
       },
       "Period time is out of acceptable bounds"},
      {"no host tracker", [](Configuration& c) { c.HostTracker = nullptr; },
       "Error: Arguments cannot be nil, interface implementations cannot be nil"},
      {"no store before a bad period",
       [](Configuration& c) {
         // A missing store is reported although the period is bad as well, so the check for
         // missing parts comes before the bounds.
         c.Statedb = nullptr;
         c.ProviderPeriod = 5s;
       },
       "Error: Arguments cannot be nil, interface implementations cannot be nil"},
      {"no inventory", [](Configuration& c) { c.Inventory = nullptr; },
       "Error: Arguments cannot be nil, interface implementations cannot be nil"},
      {"no pool", [](Configuration& c) { c.ProviderPool = nullptr; },
       "Error: Arguments cannot be nil, interface implementations cannot be nil"},
      {"no action on panic", [](Configuration& c) { c.ConfigActionOnPanic = nullptr; },
       "Error: Arguments cannot be nil, interface implementations cannot be nil"},
      {"provider period 10 s", [](Configuration& c) { c.ProviderPeriod = 10s; }, nullptr},
      {"provider period 3600 s", [](Configuration& c) { c.ProviderPeriod = 3600s; }, nullptr},
      {"zero durations take the defaults",
       [](Configuration& c) {
         // Zero means "not set" here. It must be replaced by the default before the bounds are
         // checked, or 0 s would be refused like 5 s.
         c.ProviderPeriod = {};
         c.CounterPeriod = {};
         c.ExternalOpTimeout = {};
       },
       nullptr},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each case changes its own copy, so one case's bad value cannot reach the next.
    Configuration c = config_;
    tc.change(c);
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    if (tc.panic != nullptr) {
      try {
        std::ignore = Start(ctx, c);
        ADD_FAILURE() << "Start did not panic";
      } catch (const base::Panic& p) {
        EXPECT_EQ(p.Text(), tc.panic);
      }
    } else {
      Handles h = Start(ctx, c);
      // Cancelling only after the refresh task has started makes the wait below cover the shutdown
      // of a running manager.
      EXPECT_TRUE(h.join.periodicProviderRefreshingStarted.Wait(Deadline()));
      cancel();
      EXPECT_TRUE(h.join.Shutdown.Wait(Deadline()));
    }
    // Ends the context of the cases that panicked; a case that started has already cancelled its
    // own.
    cancel();
  }
}

TEST_F(PpmTest, StartLoadsTheStoredProvidersAndCounterHandles) {
  const slthelper::Host h1 = MakeHost("host-1", 1, "10.0.0.1");
  const slthelper::Host h2 = MakeHost("host-2", 1, "10.0.0.2");
  const dbs::DbID id1 = Seed(h1);
  const dbs::DbID id2 = Seed(h2);
  ASSERT_FALSE(state_->UpsertStatsCounter(id1, Counter("net.rx", {3, 4}), {}).err);
  ASSERT_FALSE(state_->UpsertStatsCounter(id2, Counter("cpu.usage", {1}), {}).err);
  auto [handles, err] = state_->SelectCidMids("", "", {});
  ASSERT_FALSE(err);
  // "net.rx" with 3 and 4 gives two handles and "cpu.usage" with 1 gives one: 2 + 1 = 3.
  ASSERT_EQ(handles.size(), 3u);
  // The inventory lists the same two hosts as the store, so the first refresh has nothing to add
  // or remove.
  inventory_->SetHosts({h1, h2});

  StartManager();
  std::vector<Provider> all = handles_.manager->GetAll();
  ASSERT_EQ(all.size(), 2u);
  for (const Provider& p : all) {
    // The order of GetAll is not relied on: each provider is matched to its row by its resource
    // id.
    const bool first = p.RsrcID == HostId("host-1");
    EXPECT_EQ(p.Dbid, first ? id1 : id2);
    EXPECT_EQ(p.AsSLTHost(), first ? h1 : h2);
    EXPECT_TRUE(handles_.manager->IsAvailable(p.RsrcID));
    EXPECT_EQ(p.becameTemporarilyUnavailableAt, base::Time{});
  }
  for (const auto& [handle, cidMid] : handles) {
    CidMidFromChandle got = handles_.counterMetadata->GetCidMidFromChandle(handle);
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.cid, cidMid.CID);
    EXPECT_EQ(got.mid, cidMid.MID);
  }
  // An unknown handle is answered with found false, an empty cid and mid -1, not with a panic.
  // Callers must look at found first.
  CidMidFromChandle absent = handles_.counterMetadata->GetCidMidFromChandle(999999);
  EXPECT_FALSE(absent.found);
  EXPECT_EQ(absent.cid, statsprovider::CID());
  EXPECT_EQ(absent.mid, -1);
  EXPECT_FALSE(Logged("This seems to be a pristine Peldor"));

  // The stored providers are not new to the first refresh.
  NextRefresh(false);
  // Had the loaded providers counted as new, the refresh would have sent events for them.
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(PpmTest, AnEmptyStoreIsPristine) {
  StartManager();
  EXPECT_TRUE(Logged("This seems to be a pristine Peldor. No providers in statedb."));
  EXPECT_TRUE(handles_.manager->GetAll().empty());
}

// The metadata is well-formed JSON but not a host's. The panic this raises ends in the configured
// action and does not leave StartManager, and the manager is still there to answer, with an empty
// view.
TEST_F(PpmTest, StoredMetadataThatIsNoHostGoesToTheActionOnPanic) {
  dbs::Provider row;
  row.RsrcId = HostId("host-9");
  row.SourceDirectory = "{}";
  row.Metadata = R"({"port":5})";
  ASSERT_FALSE(state_->InsertProvider(row));
  PanicLogCapture panicLog;
  StartManager();
  // Reads the count and sets it back to zero in one step.
  EXPECT_EQ(panics_.exchange(0), 1);
  EXPECT_NE(panicLog.Text().find("UNEXPECTED PANIC. Will call action()"), std::string::npos);
  EXPECT_TRUE(handles_.manager->GetAll().empty());
}

}  // namespace
}  // namespace peldor::ppm
