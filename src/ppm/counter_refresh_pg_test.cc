// The counter refresh end to end: the manager over the state store in mixed mode on the test
// PostgreSQL, the provider pool with the host factory, and one simulated host over TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <memory>

#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "plogger/log_capture.h"
#include "ppm/logger.h"
#include "ppm/ppm.h"
#include "propool/propool.h"
#include "statsprovider/factory/qbx_factory.h"
#include "testing/eventually.h"
#include "testing/fed_tracker.h"
#include "testing/pg.h"
#include "testing/qbx_host.h"
#include "testing/qbx_provider_fakes.h"
#include "testing/tls_ca.h"

namespace peldor::ppm {
namespace {

using namespace std::chrono_literals;
using testing::QbxCounter;
using testing::QbxLevel;

// Lists the one host whose record it is given, once the test opens it; tokens as the host
// provider's tests hand them out.
class OneHostInventory final : public testing::TokenInventory {
 public:
  explicit OneHostInventory(slthelper::Host host) : host_(std::move(host)) {}
  // Blocks the manager's provider refresh until the test closes open, or returns the context's
  // error if that ends first.
  base::Result<std::vector<slthelper::Host>> GetHosts(const base::Context& ctx) override {
    if (!open.Wait(ctx)) return {{}, ctx.Err()};
    return {{host_}, {}};
  }
  base::DoneSignal open;

 private:
  const slthelper::Host host_;
};

// The "since" of every counter listing the host received, in order.
std::vector<int64_t> ListingSinces(const testing::QbxHosts& hosts) {
  // Counter listings are told from the host's other requests by the interface name in the body. A
  // body with "since": 12 adds 12; a listing without a number adds nothing.
  static const std::regex since(R"re("since"\s*:\s*(\d+))re");
  std::vector<int64_t> out;
  for (const testing::QbxRequest& r : hosts.Requests("host-1")) {
    if (r.body.find("com.tuvora.stats.provider.counters") == std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(r.body, m, since)) out.push_back(std::stoll(m[1].str()));
  }
  return out;
}

// Wires the real parts together around one simulated host: the store from the mixed-mode rig, a
// pool with the host factory, and an inventory that stays shut until StartManager opens it. SetUp
// builds everything but the manager, so a test can still change the host before the first refresh.
class CounterRefreshPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
    state_ = rig_->StartMode().state;
    // Providers left in the database by an earlier run would break Row, which expects exactly one.
    ASSERT_FALSE(state_->DeleteAllProviders().err);

    testing::QbxHostSpec spec;
    spec.id = "host-1";
    spec.vms = {{"vm-1-1", "4210aaaa-0000-0000-0000-000000000001"}};
    // Three host counters and three VM counters. The test relies on the count of six and on the
    // .HOST suffix marking those at host level.
    spec.catalogue = testing::QbxCatalogue::Of({
        {"cpu.capacity.usage.HOST", "cpu.capacity.usage", QbxLevel::kHost, 1, "PERCENT", 1},
        {"mem.capacity.usage.HOST", "mem.capacity.usage", QbxLevel::kHost, 1, "PERCENT", 2},
        {"net.throughput.usage.HOST", "net.throughput.usage", QbxLevel::kHost, 1, "NUMBER", 3},
        {"cpu.usage.VM", "cpu.usage", QbxLevel::kVm, 1, "PERCENT", 4},
        {"mem.usage.VM", "mem.usage", QbxLevel::kVm, 1, "PERCENT", 5},
        {"disk.read.VM", "disk.read", QbxLevel::kVm, 1, "NUMBER", 6},
    });
    ASSERT_FALSE(hosts_.Add(spec).err);

    // The record points at the simulated host's own address and port, so the provider built from
    // it connects there.
    slthelper::Host host;
    host.IdValue = "host-1";
    host.DNSName = hosts_.Address("host-1");
    host.IPs = std::vector<std::string>{hosts_.Address("host-1")};
    host.Port = std::to_string(hosts_.Port("host-1"));
    host.AvailabilityAtQueryTime = 1;
    inventory_ = std::make_shared<OneHostInventory>(host);

    propool::Configuration pc;
    // The trusted root is the test CA that hosts_ was given, which lets the TLS connection to the
    // simulated host verify.
    pc.Factories = {statsprovider::factory::NewQbxStatsProviderFactory(
        inventory_, std::make_shared<testing::MapBridgeConverter>(), "", nullptr,
        {.trustedRootCAs = {ca_.CertPem()}})};
    pc.Policy = std::string(propool::FreeForAllPolicy);
    auto [pool, err] = propool::Start(base::Context::Background(), pc);
    ASSERT_FALSE(err) << err.Text();
    pool_ = pool;
  }

  // The manager is missing if SetUp stopped early. Otherwise it must have shut down before its
  // handles are dropped and the clock, pool and store it uses are destroyed.
  void TearDown() override {
    if (!handles_.manager) return;
    cancel_();
    EXPECT_TRUE(handles_.join.Shutdown.Wait(Deadline()));
    handles_ = {};
  }

  // Each call starts a new 60 s on the system clock, independent of the fake clock.
  static base::Context Deadline() {
    return base::WithTimeout(base::Context::Background(), 60s).first;
  }

  // The order matters: the object supplier and the event channel are in place before the inventory
  // opens, so the first refresh can resolve the host and its ProviderNew event is not missed.
  void StartManager() {
    Configuration c;
    c.Inventory = inventory_;
    c.HostTracker = std::make_shared<inventorytest::FedTracker>();
    c.ProviderPool = pool_;
    // An hour between provider refreshes against a minute between counter refreshes: the test can
    // run the clock past the second without soon reaching the first.
    c.ProviderPeriod = 3600s;
    c.CounterPeriod = 60s;
    c.ExternalOpTimeout = 3600s;
    c.Statedb = state_;
    c.ConfigActionOnPanic = [] { ADD_FAILURE() << "panic"; };
    c.SignalProvidersRefreshFunc = [] {};
    c.Clock = &clock_;
    std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background());
    handles_ = Start(ctx_, c);
    // Weakly, as start-up does: the manager holds the pool.
    pool_->RegisterObjSupplier([weak = std::weak_ptr(handles_.manager)](const pcommon::RsrcId& id) {
      std::shared_ptr<Interface> manager = weak.lock();
      return manager ? manager->GetAttributesByRsrcID(id) : nullptr;
    });
    events_ = *handles_.manager->CreateEventChannel(100);
    inventory_->open.Close();
  }

  std::vector<dbs::Counter> StoredCounters(dbs::DbID pid) {
    auto [counters, err] = state_->SelectCounters(false, pid, "", 0);
    EXPECT_FALSE(err) << err.Text();
    return counters;
  }

  // An empty table fails the expectation but still returns a default row, so the caller does not
  // index into nothing.
  dbs::Provider Row() {
    auto [rows, err] = state_->GetProviders();
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? dbs::Provider{} : rows[0];
  }

  // Takes what is queued now without waiting, and removes it: a second call does not see the same
  // events again.
  std::vector<ProviderManagerEvent> DrainTypes() {
    std::vector<ProviderManagerEvent> types;
    while (std::optional<Event> e = events_.TryRecv()) types.push_back(e->Type());
    return types;
  }

  plogger::LogCapture log_{Loggers()};
  testing::TestCa ca_;
  // Holds a pointer to ca_, which is therefore declared first and destroyed later.
  testing::QbxHosts hosts_{{.ca = &ca_}};
  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
  std::shared_ptr<dataaccess::StateDataAccessInterface> state_;
  std::shared_ptr<OneHostInventory> inventory_;
  std::shared_ptr<propool::ProviderProxyPool> pool_;
  base::FakeClock clock_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  Handles handles_;
  base::Chan<Event> events_;
};

TEST_F(CounterRefreshPg, ANewHostsCatalogueIsStoredAndThenFollowedFromItsNumber) {
  StartManager();
  // The signal closes at the end of the commit, after the store and the view were updated, so the
  // checks that follow can read both at once.
  ASSERT_TRUE(handles_.join.atLeastOneProviderRefreshedOK.Wait(Deadline()));
  // The clock has not moved yet, so no counter period can have started this cycle.
  EXPECT_NE(log_.Text().find("Woken up by provider refresher"), std::string::npos);
  EXPECT_EQ(ListingSinces(hosts_), (std::vector<int64_t>{0}));

  const dbs::Provider row = Row();
  EXPECT_EQ(row.RsrcId, (pcommon::RsrcId{"HOST", "host-1", "moid"}));
  EXPECT_EQ(row.TrackingSn, hosts_.LastUpdated("host-1"));
  const std::vector<dbs::Counter> counters = StoredCounters(row.Id);
  ASSERT_EQ(counters.size(), 6u);
  for (const dbs::Counter& c : counters) {
    auto [levels, err] = state_->GetRidsById(c.Rids);
    ASSERT_FALSE(err) << err.Text();
    const bool hostCounter = c.CID.str().ends_with(".HOST");
    // The stored schema must keep the levels apart: a host counter has a level keyed @self, a VM
    // counter does not.
    const bool hasSelf = std::any_of(levels.begin(), levels.end(),
                                     [](const dbs::RsrcIdDef& d) { return d.Key == "@self"; });
    EXPECT_EQ(hasSelf, hostCounter) << c.CID.str();
  }
  // Both events must turn up in one drain, as each poll removes what it reads.
  ASSERT_TRUE(testing::Eventually([&] {
    return DrainTypes() == std::vector<ProviderManagerEvent>{ProviderNew, ProviderGenericCounter};
  }));

  auto [handles, err] = state_->SelectCidMids("", "", {});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(handles.size(), 6u);
  // Every handle in the store must resolve through the manager's view to the same CID and metadata
  // id.
  for (const auto& [handle, cidMid] : handles) {
    const CidMidFromChandle got = handles_.counterMetadata->GetCidMidFromChandle(handle);
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.cid.str(), cidMid.CID.str());
    EXPECT_EQ(got.mid, cidMid.MID);
  }

  // The host changes its catalogue; past the counter period it is asked from its last number.
  const int64_t first = hosts_.LastUpdated("host-1");
  hosts_.RegisterCounter("host-1", {"disk.write.VM", "disk.write", QbxLevel::kVm, 1, "NUMBER", 7});
  // The clock stands still once the host was asked, so the listing never runs into its time-out.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // The clock runs until the host is asked rather than by a fixed 60 s. A provider is due when its
  // last refresh is older than the period, so a cycle exactly 60 s after the listing still passes
  // it over and a later one picks it up.
  while (ListingSinces(hosts_).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    clock_.Advance(1s);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(ListingSinces(hosts_), (std::vector<int64_t>{0, first}));
  // The request reaches the host before its answer is stored, hence the wait. The new registration
  // moves the host's number by one, and the commit comes after the counters, so seven can be read
  // straight afterwards.
  ASSERT_TRUE(testing::Eventually([&] { return Row().TrackingSn == first + 1; }));
  EXPECT_EQ(StoredCounters(row.Id).size(), 7u);
}

}  // namespace
}  // namespace peldor::ppm
