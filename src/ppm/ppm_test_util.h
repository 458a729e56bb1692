// For the package's tests: a provider manager over a scripted inventory (host lists, host reads,
// failures, held calls), a tracker whose channel the test feeds, a real store (the SQLite cache of
// the agent environment, rows read back through the data-access interface) and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "dataaccessmgr/cachemode/cache_mode.h"
#include "plogger/log_capture.h"
#include "plogger/write_syncer.h"
#include "ppm/logger.h"
#include "ppm/ppm.h"
#include "testing/call_gate.h"
#include "testing/catalogue_records.h"
#include "testing/eventually.h"
#include "testing/failing_inventory.h"
#include "testing/fed_tracker.h"
#include "testing/gated_data_access.h"
#include "testing/metric_values.h"

namespace peldor::ppm {

using namespace std::chrono_literals;

inline pcommon::RsrcId HostId(const std::string& moid) { return {"HOST", moid, "moid"}; }

inline slthelper::Host MakeHost(const std::string& moid, int availability,
                                const std::string& ip = "127.0.0.1") {
  slthelper::Host h;
  h.IdValue = moid;
  h.DatacenterId = "datacenter-1";
  h.DNSName = moid + ".estate.test";
  h.IPs = std::vector<std::string>{ip};
  h.Port = "443";
  h.BootTimeStamp = 1714500000;
  h.AvailabilityAtQueryTime = availability;
  return h;
}

// A counter of the provider itself with one edition per metadata id.
inline statsprovider::StatsCounter Counter(const std::string& cid, std::vector<int64_t> mids,
                                           const std::string& unit = "BYTESPERSECOND") {
  statsprovider::StatsCounter c;
  c.Cid = statsprovider::CID(cid);
  c.Metric = cid;
  c.RsrcIDSchema = {testing::SchemaLevel("@self", "HOST", "", "EQUAL")};
  for (int64_t mid : mids) {
    statsprovider::CounterMetadata m;
    m.Mid = mid;
    m.Status = statsprovider::CounterEditionStatus("CURRENT");
    m.CounterTypeInfo.CounterType = statsprovider::CounterType("RATE");
    m.UnitInfo.Unit = statsprovider::Unit(unit);
    m.UnitFactorInfo.UnitFactor = statsprovider::UnitFactor("ONE");
    c.Metadata.push_back(m);
  }
  return c;
}

inline double Metric(const std::string& registryName) { return testing::MetricValue(registryName); }

inline int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// Answers the host list and host reads from its script. A held call waits inside until Release
// or until its context ends, and then answers the context's error.
class HostInventory final : public inventorytest::FailingInventory {
 public:
  void SetHosts(std::vector<slthelper::Host> hosts) {
    std::lock_guard lock(mu_);
    hosts_ = std::move(hosts);
  }
  void FailHosts(bool fail) {
    std::lock_guard lock(mu_);
    failHosts_ = fail;
  }
  void HoldHosts(bool hold) {
    {
      std::lock_guard lock(mu_);
      holdHosts_ = hold;
    }
    cv_.notify_all();
  }
  // The record GetHostByID answers for `moid`; none answers no record and no error.
  void SetHost(const std::string& moid, std::optional<slthelper::Host> host) {
    std::lock_guard lock(mu_);
    byId_[moid] = std::move(host);
  }
  void HoldHostReads(bool hold) {
    {
      std::lock_guard lock(mu_);
      holdReads_ = hold;
    }
    cv_.notify_all();
  }
  int HostListCalls() {
    std::lock_guard lock(mu_);
    return hostListCalls_;
  }
  int HostReadsWaiting() {
    std::lock_guard lock(mu_);
    return readsWaiting_;
  }

  base::Result<std::vector<slthelper::Host>> GetHosts(const base::Context& ctx) override {
    std::unique_lock lock(mu_);
    ++hostListCalls_;
    if (!waitWhileHeld(lock, ctx, holdHosts_)) return {{}, ctx.Err()};
    if (failHosts_) return {{}, base::Error::New("inventory unreachable")};
    return {hosts_, {}};
  }
  base::Result<std::optional<slthelper::Host>> GetHostByID(const base::Context& ctx,
                                                           std::string_view moid) override {
    std::unique_lock lock(mu_);
    ++readsWaiting_;
    const bool answered = waitWhileHeld(lock, ctx, holdReads_);
    --readsWaiting_;
    if (!answered) return {{}, ctx.Err()};
    auto found = byId_.find(std::string(moid));
    if (found == byId_.end()) return {{}, inventorytest::NotScripted()};
    return {found->second, {}};
  }

 private:
  bool waitWhileHeld(std::unique_lock<std::mutex>& lock, const base::Context& ctx,
                     const bool& held) {
    while (held && !ctx.IsDone()) cv_.wait_for(lock, 1ms);
    return !ctx.IsDone();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<slthelper::Host> hosts_;
  bool failHosts_ = false;
  bool holdHosts_ = false;
  std::map<std::string, std::optional<slthelper::Host>> byId_;
  bool holdReads_ = false;
  int hostListCalls_ = 0;
  int readsWaiting_ = 0;
};

using inventorytest::FedTracker;
using testing::Eventually;

// The pool is not asked for proxies by what these tests drive.
class UnusedPool final : public propool::ProviderProxyPool {
 public:
  base::Result<std::shared_ptr<statsprovider::Interface>> Get(
      const pcommon::RsrcId&, propool::usage::ProviderProxyUsage) override {
    return {nullptr, inventorytest::NotScripted()};
  }
  base::Result<std::shared_ptr<statsprovider::Interface>> GetByObj(
      const pcommon::RsrcId&, statsprovider::Attributes,
      propool::usage::ProviderProxyUsage) override {
    return {nullptr, inventorytest::NotScripted()};
  }
  void RegisterObjSupplier(propool::ObjSupplier) override {}
};

// Routes the panic wrapper's records into memory while it lives.
class PanicLogCapture {
 public:
  PanicLogCapture() {
    auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Debug);
    const plogger::Plogger lg = plogger::NewLogger(level, {{sink_, level}}, base::SystemClock());
    util::recoverable::SetLogger(lg, plogger::FormattedLogger(lg));
  }
  ~PanicLogCapture() {
    util::recoverable::SetLogger(plogger::GetLogger(), plogger::GetFormattedLogger());
  }
  PanicLogCapture(const PanicLogCapture&) = delete;
  PanicLogCapture& operator=(const PanicLogCapture&) = delete;

  std::string Text() const { return sink_->Text(); }

 private:
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_ =
      std::make_shared<plogger::MemoryWriteSyncer>();
};

class PpmTest : public ::testing::Test {
 protected:
  PpmTest() {
    cache::Options options;
    static std::atomic<int> databases{0};
    options.dbNamePrefix = "ppm" + std::to_string(databases.fetch_add(1)) + "_";
    state_ = std::make_shared<dataaccesstest::GatedState>(
        dataaccessmgr::cachemode::Start(base::Context::Background(), "OrlakAgentPlatform", options)
            .state,
        gate_);
    config_.Inventory = inventory_;
    config_.HostTracker = tracker_;
    config_.ProviderPool = std::make_shared<UnusedPool>();
    config_.ProviderPeriod = 10s;
    config_.TempUnavailable2UnavailablePeriod = 3600s;
    // Long, so that running the clock through refreshes never times out a host list.
    config_.ExternalOpTimeout = 3600s;
    config_.Statedb = state_;
    config_.ConfigActionOnPanic = [this] { ++panics_; };
    config_.SignalProvidersRefreshFunc = [this] { ++signals_; };
    config_.Clock = &clock_;
  }

  ~PpmTest() override {
    Stop();
    EXPECT_EQ(panics_.load(), 0);
  }

  // Starts the manager and creates the event channel before its first refresh reads the hosts.
  void StartManager() {
    inventory_->HoldHosts(true);
    std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background());
    handles_ = Start(ctx_, config_);
    events_ = *handles_.manager->CreateEventChannel(100);
    inventory_->HoldHosts(false);
  }

  // Cancels the manager and waits for its shutdown; then lets go of it.
  void Stop() {
    if (!handles_.manager) return;
    cancel_();
    EXPECT_TRUE(handles_.join.Shutdown.Wait(Deadline()));
    handles_ = {};
  }

  // A context that ends after a minute: bounds a wait for what must come.
  static base::Context Deadline() {
    return base::WithTimeout(base::Context::Background(), 60s).first;
  }

  // Runs the clock a second at a time until `cond` holds, so every timer of the manager comes
  // due in turn.
  bool RunClockUntil(const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      clock_.Advance(1s);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  int RefreshesDone() const { return Occurrences(log_.Text(), "Done provider refreshing"); }
  int RefreshesBegun() const { return Occurrences(log_.Text(), "\tRefreshing providers\t"); }

  // Runs the next refresh (the first starts with the manager) through to its end. One that
  // finds new providers ends with the offer of the providers-refreshed signal to the counter
  // refresh, taken or not.
  void NextRefresh(bool findsNew) {
    ++refreshesRun_;
    if (findsNew) ++offersMade_;
    ASSERT_TRUE(RunClockUntil([&] {
      return RefreshesDone() >= refreshesRun_ && SignalOffers() >= offersMade_;
    })) << "refreshes done "
        << RefreshesDone() << " of " << refreshesRun_ << ", signal offers " << SignalOffers()
        << " of " << offersMade_ << "\n"
        << log_.Text();
  }
  int SignalOffers() const {
    const std::string text = log_.Text();
    return Occurrences(text, "Signaled to counter refresher") +
           Occurrences(text, "Counter refresher did not receive counter refresh signal");
  }

  // Every event on the channel now.
  std::vector<Event> Drain() {
    std::vector<Event> got;
    while (std::optional<Event> e = events_.TryRecv()) got.push_back(std::move(*e));
    return got;
  }
  // The next event, waiting for it.
  std::optional<Event> NextEvent() {
    base::RecvResult<Event> got = events_.Recv(Deadline());
    if (!got.ok()) return std::nullopt;
    return std::move(got.item);
  }

  std::vector<dbs::Provider> Rows() {
    auto [rows, err] = state_->GetProviders();
    EXPECT_FALSE(err) << err.Text();
    return rows;
  }

  // Stores a provider row for `host` as the manager would; its row id.
  dbs::DbID Seed(const slthelper::Host& host) {
    dbs::Provider row;
    row.RsrcId = HostId(host.IdValue);
    row.SourceDirectory = "{}";
    row.Metadata = host.ToJson();
    EXPECT_FALSE(state_->InsertProvider(row));
    return row.Id;
  }

  // Feeds one batch to the listener and waits until it has been handled or dropped.
  void Feed(slthelper::trackerEventBatch batch) {
    const int before = BatchesSeen();
    ASSERT_TRUE(tracker_->ch.TrySend(std::move(batch)));
    ASSERT_TRUE(Eventually([&] { return BatchesSeen() > before; }));
  }
  int BatchesSeen() const {
    const std::string text = log_.Text();
    return Occurrences(text, "Received a batch of tracker events") +
           Occurrences(text, "Ignoring events while sync refresh is ongoing");
  }
  bool Logged(const std::string& text) const { return log_.Text().find(text) != std::string::npos; }

  plogger::LogCapture log_{Loggers()};
  base::FakeClock clock_;
  std::shared_ptr<HostInventory> inventory_ = std::make_shared<HostInventory>();
  std::shared_ptr<FedTracker> tracker_ = std::make_shared<FedTracker>();
  // Fails or holds chosen calls of the store.
  std::shared_ptr<dataaccesstest::CallGate> gate_ = std::make_shared<dataaccesstest::CallGate>();
  std::shared_ptr<dataaccess::StateDataAccessInterface> state_;
  std::atomic<int> panics_ = 0;
  std::atomic<int> signals_ = 0;
  Configuration config_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  Handles handles_;
  base::Chan<Event> events_;
  // The refreshes NextRefresh has seen through, and the offers they made.
  int refreshesRun_ = 0;
  int offersMade_ = 0;
};

}  // namespace peldor::ppm
