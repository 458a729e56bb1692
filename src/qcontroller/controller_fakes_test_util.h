// For the controller's tests: fakes of the components it calls, and a rig that starts a
// controller over them on a fake clock. Every fake is safe from any thread: the controller's
// tasks call them while the test's thread reads what they recorded.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "acqspecmgr/unused_manager_test_util.h"
#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "ppm/ppm.h"
#include "prm/prm.h"
#include "propool/propool.h"
#include "qcontroller/logger.h"
#include "qcontroller/qcontroller.h"
#include "qcurator/qcurator.h"
#include "statsprovider/errors.h"
#include "statsprovider/not_supported.h"
#include "testing/eventually.h"

namespace peldor::qcontroller::testfakes {

using acqspecmgr::acqspecevent::Event;

inline const pcommon::RsrcId kHostA{{"HOST"}, "host-a", "moid"};
inline const pcommon::RsrcId kHostB{{"HOST"}, "host-b", "moid"};
inline const pcommon::RsrcId kVm5{{"VM"}, "vm-5", "moid"};

// A gate that a fake's call may be held at until the test opens it.
class Gate {
 public:
  void Close() {
    std::lock_guard lock(mu_);
    open_ = false;
  }
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Called by the fake: counts the arrival, then waits while the gate is closed.
  void Pass() {
    std::unique_lock lock(mu_);
    ++arrived_;
    cv_.wait(lock, [&] { return open_; });
  }
  int Arrived() const {
    std::lock_guard lock(mu_);
    return arrived_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
  int arrived_ = 0;
};

// Hands the stager its snapshot and channel; nothing else is asked of it.
class FakeAcqSpecManager final : public acqspecmgr::testutil::UnusedManager {
 public:
  std::vector<Event> snapshot;
  base::Chan<Event> events{64};

  acqspecmgr::EventListener CreateEventChannel(std::size_t) override { return {events, snapshot}; }
};

// Knows the providers of `known` (resource id and database id); records unavailability hints.
class FakeProviderManager final : public ppm::Interface {
 public:
  FakeProviderManager() {
    know(kHostA, 11);
    know(kHostB, 12);
  }
  void know(const pcommon::RsrcId& id, dbs::DbID dbid) {
    std::lock_guard lock(mu_);
    known_[id] = dbid;
  }
  void forget(const pcommon::RsrcId& id) {
    std::lock_guard lock(mu_);
    known_.erase(id);
  }
  std::vector<pcommon::RsrcId> hints() const {
    std::lock_guard lock(mu_);
    return hints_;
  }

  base::Chan<ppm::Event> events{64};

  std::optional<base::Chan<ppm::Event>> CreateEventChannel(std::size_t) override { return events; }
  std::vector<ppm::Provider> GetAll() override { return {}; }
  statsprovider::Attributes GetAttributesByRsrcID(const pcommon::RsrcId&) override { return {}; }
  std::optional<ppm::Provider> GetByDbID(dbs::DbID) override { return {}; }
  std::optional<ppm::Provider> GetByRsrcID(const pcommon::RsrcId&) override { return {}; }
  dbs::DbID GetDbID(const pcommon::RsrcId& id) override {
    std::lock_guard lock(mu_);
    const auto found = known_.find(id);
    return found == known_.end() ? 0 : found->second;
  }
  pcommon::RsrcId GetRsrcID(dbs::DbID dbid) override {
    std::lock_guard lock(mu_);
    for (const auto& [id, known] : known_) {
      if (known == dbid) return id;
    }
    return {};
  }
  bool IsAvailable(const pcommon::RsrcId&) override { return true; }
  void ProviderUnavailableHint(const pcommon::RsrcId& id) override {
    std::lock_guard lock(mu_);
    hints_.push_back(id);
  }

 private:
  mutable std::mutex mu_;
  std::map<pcommon::RsrcId, dbs::DbID> known_;
  std::vector<pcommon::RsrcId> hints_;
};

// Maps resources to the providers the test names.
class FakeResourceManager final : public prm::ResourceManager {
 public:
  void mapTo(const pcommon::RsrcId& resource, std::vector<pcommon::RsrcId> providers) {
    std::lock_guard lock(mu_);
    providersOf_[resource] = std::move(providers);
  }

  base::Chan<prm::ResourceEventList> events{64};

  base::Chan<prm::ResourceEventList> ClaimEventsChannel() override { return events; }
  std::vector<pcommon::RsrcId> GetProvidersForResource(const pcommon::RsrcId& id) override {
    std::lock_guard lock(mu_);
    const auto found = providersOf_.find(id);
    return found == providersOf_.end() ? std::vector<pcommon::RsrcId>{} : found->second;
  }
  pcommon::RsrcIdSet GetRelevantFCRsForProvider(const pcommon::RsrcId&) override { return {}; }
  std::vector<pcommon::RsrcId> RsrcsPresent(const std::vector<pcommon::RsrcId>&) override {
    return {};
  }
  prm::RidToRidMap ToBridgeID(const std::vector<pcommon::RsrcId>&) override { return {}; }
  prm::RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>&) override { return {}; }
  bool IsSchemeConversionNeeded(const pcommon::RsrcId*) override { return false; }

 private:
  std::mutex mu_;
  std::map<pcommon::RsrcId, std::vector<pcommon::RsrcId>> providersOf_;
};

// A proposal of `interval` reading the counter handles `chandles` for the specs `specIDs`.
inline std::shared_ptr<const qcurator::QueryProposal> Proposal(int64_t interval,
                                                               std::vector<int64_t> chandles,
                                                               std::vector<dbs::DbID> specIDs) {
  auto p = std::make_shared<qcurator::QueryProposal>();
  p->Interval = interval;
  p->AcqSpecIDs = std::move(specIDs);
  for (const int64_t chandle : chandles) {
    statsprovider::CounterInstance ci;
    ci.Cid = statsprovider::CID("counter-" + std::to_string(chandle));
    ci.Chandle = chandle;
    p->CounterInstances.push_back(ci);
  }
  return p;
}

// Answers each provider's plan as the test set it (empty when unset); records every computation.
class FakeCurator final : public qcurator::Interface {
 public:
  void setPlan(const pcommon::RsrcId& provider, qcurator::Plan plan) {
    std::lock_guard lock(mu_);
    plans_[provider] = std::move(plan);
  }
  void failWith(base::Error err) {
    std::lock_guard lock(mu_);
    err_ = std::move(err);
  }
  // The providers planned so far, in order.
  std::vector<pcommon::RsrcId> computed() const {
    std::lock_guard lock(mu_);
    return computed_;
  }
  std::size_t computedCount() const {
    std::lock_guard lock(mu_);
    return computed_.size();
  }

  base::Result<qcurator::Plan> ComputePlan(const base::Context&,
                                           const pcommon::RsrcId* provider) override {
    std::lock_guard lock(mu_);
    computed_.push_back(*provider);
    if (err_) return {{}, err_};
    return {plans_[*provider], {}};
  }

 private:
  mutable std::mutex mu_;
  std::map<pcommon::RsrcId, qcurator::Plan> plans_;
  std::vector<pcommon::RsrcId> computed_;
  base::Error err_;
};

// A provider error carrying `code` as a systemic code, or as an API message id when `api`.
inline base::Error ProviderError(std::string code, bool api = false) {
  statsprovider::StatsProviderError e;
  if (api) {
    e.Messages.push_back({"no room for the query", {}, code});
  } else {
    e.ErrorCode = code;
  }
  return statsprovider::ToError(std::move(e));
}

// Answers creations and deletions from the queues the test fills (success with the next id
// "q-1", "q-2", ... once a queue is empty); records every call.
class FakeProvider final : public statsprovider::NotSupportedProvider {
 public:
  void queueCreate(base::Result<statsprovider::CreateResult> r) {
    std::lock_guard lock(mu_);
    createAnswers_.push_back(std::move(r));
  }
  void queueDelete(base::Error err) {
    std::lock_guard lock(mu_);
    deleteAnswers_.push_back(std::move(err));
  }
  std::vector<statsprovider::CreateSpec> creates() const {
    std::lock_guard lock(mu_);
    return creates_;
  }
  std::vector<statsprovider::QueryID> deletes() const {
    std::lock_guard lock(mu_);
    return deletes_;
  }

  // Creations wait here, counted, while the test holds them.
  Gate createGate;

  base::Result<statsprovider::CreateResult> CreateQuery(
      const base::Context&, const statsprovider::CreateSpec& spec) override {
    createGate.Pass();
    std::lock_guard lock(mu_);
    creates_.push_back(spec);
    if (!createAnswers_.empty()) {
      auto r = std::move(createAnswers_.front());
      createAnswers_.pop_front();
      return r;
    }
    return {{statsprovider::QueryID("q-" + std::to_string(creates_.size())), {}}, {}};
  }
  base::Error DeleteQuery(const base::Context&, const statsprovider::QueryID& query) override {
    std::lock_guard lock(mu_);
    deletes_.push_back(query);
    if (deleteAnswers_.empty()) return {};
    base::Error err = std::move(deleteAnswers_.front());
    deleteAnswers_.pop_front();
    return err;
  }
  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }

 private:
  mutable std::mutex mu_;
  std::deque<base::Result<statsprovider::CreateResult>> createAnswers_;
  std::deque<base::Error> deleteAnswers_;
  std::vector<statsprovider::CreateSpec> creates_;
  std::vector<statsprovider::QueryID> deletes_;
};

// Lends `provider` for every provider, or fails every Get with `getError`.
class FakePool final : public propool::ProviderProxyPool {
 public:
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();

  void failGets(base::Error err) {
    std::lock_guard lock(mu_);
    getError_ = std::move(err);
  }

  base::Result<std::shared_ptr<statsprovider::Interface>> Get(
      const pcommon::RsrcId&, propool::usage::ProviderProxyUsage cause) override {
    EXPECT_EQ(cause, propool::usage::QueryController);
    std::lock_guard lock(mu_);
    if (getError_) return {nullptr, getError_};
    return {provider, {}};
  }
  base::Result<std::shared_ptr<statsprovider::Interface>> GetByObj(
      const pcommon::RsrcId& rid, statsprovider::Attributes,
      propool::usage::ProviderProxyUsage cause) override {
    return Get(rid, cause);
  }
  void RegisterObjSupplier(propool::ObjSupplier) override {}

 private:
  std::mutex mu_;
  base::Error getError_;
};

// Summary rows in memory; writes and reads may be made to fail, deletions held.
class FakeSummaryStore final : public dataaccess::ProviderXQsmryDataInterface {
 public:
  void seed(dbs::PrvdrQrySmry row) {
    std::lock_guard lock(mu_);
    row.Id = ++lastID_;
    rows_.push_back(std::move(row));
  }
  std::vector<dbs::PrvdrQrySmry> rows() const {
    std::lock_guard lock(mu_);
    return rows_;
  }
  void failWrites(base::Error err) {
    std::lock_guard lock(mu_);
    writeError_ = std::move(err);
  }

  base::Error selectError;  // set before Start
  Gate deleteGate;

  base::Error DeletePrvdrQsmry(dbs::DbID pid, std::string_view qid) override {
    deleteGate.Pass();
    std::lock_guard lock(mu_);
    std::erase_if(
        rows_, [&](const dbs::PrvdrQrySmry& r) { return r.ProviderId == pid && r.QueryId == qid; });
    return {};
  }
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(dbs::DbID,
                                                                std::string_view) override {
    std::lock_guard lock(mu_);
    if (selectError) return {{}, selectError};
    return {rows_, {}};
  }
  base::Result<dbs::DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) override {
    std::lock_guard lock(mu_);
    if (writeError_) return {0, writeError_};
    pqs->Id = ++lastID_;
    rows_.push_back(*pqs);
    return {pqs->Id, {}};
  }

 private:
  mutable std::mutex mu_;
  std::vector<dbs::PrvdrQrySmry> rows_;
  dbs::DbID lastID_ = 0;
  base::Error writeError_;
};

// Every spec handed to the sampler over one minute, by provider and query id; each is reset right
// after, so the walk leaves no spec executing.
inline std::map<std::pair<pcommon::RsrcId, std::string>, std::shared_ptr<const QuerySpec>> AllSpecs(
    Interface& controller) {
  std::map<std::pair<pcommon::RsrcId, std::string>, std::shared_ptr<const QuerySpec>> all;
  for (int64_t offset = 0; offset < 60; ++offset) {
    for (auto& spec : controller.GetQuerySpecsAtOffset(offset)) {
      spec->ResetExecuting();
      all[{spec->Provider(), spec->QueryID().str()}] = spec;
    }
  }
  return all;
}

// A summary row as the realizer writes it: the hash least significant byte first.
inline dbs::PrvdrQrySmry Row(dbs::DbID providerID, std::string queryID, int64_t interval,
                             uint32_t hash, std::vector<int64_t> specIDs = {1}) {
  dbs::PrvdrQrySmry row;
  row.ProviderId = providerID;
  row.QueryId = std::move(queryID);
  row.IntervalSecs = interval;
  row.Hash = {static_cast<uint8_t>(hash), static_cast<uint8_t>(hash >> 8),
              static_cast<uint8_t>(hash >> 16), static_cast<uint8_t>(hash >> 24)};
  row.AcqSpecIds = std::move(specIDs);
  return row;
}

// A metric's name in registry form.
inline std::string MetricName(std::string_view name) { return introspect::RegistryName(name); }

// How often `what` stands in `log`.
inline std::size_t CountOf(const std::string& log, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
  return n;
}

// The provider and proposal whose query spec hashes to 0x9F4C5448 (stored as 48 54 4c 9f).
inline const pcommon::RsrcId kHost9{{"HOST"}, "host-9", "moid"};
inline std::shared_ptr<const qcurator::QueryProposal> Proposal9F4C5448() {
  auto p = std::make_shared<qcurator::QueryProposal>();
  p->Interval = 30;
  p->AcqSpecIDs = {4, 5};
  p->CounterInstances = {{"cpu.usage", 1, 33, {}},
                         {"vm.cpu", 2, 105, {{"vm", "*"}, {"host", "host-9"}}}};
  return p;
}

// An acquisition-spec event whose spec's first-class resource is `fcr`.
inline Event SpecEvent(acqspecmgr::acqspecevent::EType type, dbs::DbID id,
                       const pcommon::RsrcId& fcr, std::string memo = "") {
  auto spec = std::make_shared<dbs::AcqSpec>();
  spec->Id = id;
  spec->IntervalSecs = 20;
  spec->Memo = std::move(memo);
  spec->Resources = std::vector<dbs::ResourceIdSpec>{{fcr, ""}};
  return {type, spec};
}

// A controller over the fakes on a fake clock. Start once the fakes are set up; the destructor
// ends the controller and waits for it.
class Rig {
 public:
  Rig() {
    config.ProviderManager = providers;
    config.ResourceManager = resources;
    config.QueryCurator = curator;
    config.AcqSpecManager = specs;
    config.ProviderPool = pool;
    config.SummaryRW = summaries;
    config.ActionOnPanic = [] {};
    config.Clock = &clock;
    config.RealizerWorkers = 4;
  }
  ~Rig() { Stop(); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Interface& Start() {
    handles = qcontroller::Start(ctx_, config);
    return *handles.controller;
  }
  // Cancels the controller, waits for its stager and drops it (which joins its tasks).
  void Stop() {
    cancel_();
    if (handles.controller) {
      EXPECT_TRUE(handles.join.Shutdown.Wait(deadline()));
      handles.controller.reset();
    }
  }
  // Ends the controller's context only (the test then releases what it holds, and Stop waits).
  void Cancel() { cancel_(); }
  // Returns once the stager has handled every acquisition-spec event sent before (the channel
  // keeps their order): it sends one of a kind the stager ignores and waits for its record.
  void SyncSpecs() {
    syncOn(specs->events, Event{static_cast<acqspecmgr::acqspecevent::EType>(99), nullptr},
           "Ignoring unsupported event from AcqSpecManager");
  }
  // The same for provider-manager events.
  void SyncProviders() {
    syncOn(providers->events, ppm::Event(ppm::ProviderNewUnavailable, kSyncProvider),
           "Ignoring provider manager event");
  }
  std::size_t LogCount(std::string_view what) const { return CountOf(log.Text(), what); }
  bool EventuallyLogged(std::string_view what, std::size_t times = 1) const {
    return testing::Eventually([&] { return LogCount(what) >= times; });
  }

  // The snapshot is handled, and the realizer runs.
  void WaitReady() {
    ASSERT_TRUE(handles.join.StagerReady.Wait(deadline()));
    ASSERT_TRUE(handles.join.RealizerReady.Wait(deadline()));
  }

  static base::Context deadline() {
    return base::WithTimeout(base::Context::Background(), std::chrono::seconds(60)).first;
  }

  // First, so it outlives the controller's last record.
  plogger::LogCapture log{Loggers()};
  base::FakeClock clock;
  std::shared_ptr<FakeProviderManager> providers = std::make_shared<FakeProviderManager>();
  std::shared_ptr<FakeResourceManager> resources = std::make_shared<FakeResourceManager>();
  std::shared_ptr<FakeCurator> curator = std::make_shared<FakeCurator>();
  std::shared_ptr<FakeAcqSpecManager> specs = std::make_shared<FakeAcqSpecManager>();
  std::shared_ptr<FakePool> pool = std::make_shared<FakePool>();
  std::shared_ptr<FakeSummaryStore> summaries = std::make_shared<FakeSummaryStore>();
  Configuration config;
  Handles handles;

 private:
  inline static const pcommon::RsrcId kSyncProvider{{"HOST"}, "sync-host", "moid"};

  template <class T>
  void syncOn(const base::Chan<T>& ch, T item, std::string_view record) {
    const std::size_t before = LogCount(record);
    ASSERT_TRUE(ch.Send(deadline(), std::move(item)));
    ASSERT_TRUE(EventuallyLogged(record, before + 1)) << record;
  }

  std::pair<base::Context, base::CancelFunc> ctxCancel_ =
      base::WithCancel(base::Context::Background());
  base::Context ctx_ = ctxCancel_.first;
  base::CancelFunc cancel_ = ctxCancel_.second;
};

}  // namespace peldor::qcontroller::testfakes
