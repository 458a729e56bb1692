// For the manager's tests: a manager over a real store with an endpoint handler, counter sets
// and hooks that record what the manager tells them, on a fake clock; spec builders and a
// listener's drain.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acqspecmgr/manager.h"
#include "base/sync/context.h"
#include "introspect/telemetry.h"
#include "testing/eventually.h"
#include "testing/metric_values.h"

namespace peldor::acqspecmgr::testutil {

using acqspecevent::Event;

// A resource list entry.
inline dbs::ResourceIdSpec Rsrc(std::string type, std::string id, std::string predicate = "EQUAL") {
  return {{std::move(type), std::move(id), "moid"}, std::move(predicate)};
}

// A valid new spec of one counter of host `host`, every 20 seconds, with the default expiration.
inline dbs::AcqSpec HostSpec(const std::string& host, const std::string& cid = "cpu.usage") {
  dbs::AcqSpec s;
  s.Counters.Cidmid.CID = cid;
  s.Resources = std::vector{Rsrc("HOST", host)};
  s.IntervalSecs = 20;
  s.UserID = "alice";
  return s;
}

inline bool Has(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

inline std::vector<dbs::DbID> IdsOf(const std::vector<dbs::AcqSpec>& specs) {
  std::vector<dbs::DbID> ids;
  for (const dbs::AcqSpec& spec : specs) ids.push_back(spec.Id);
  return ids;
}

inline std::vector<Event> Drain(const base::Chan<Event>& ch) {
  std::vector<Event> out;
  while (std::optional<Event> e = ch.TryRecv()) out.push_back(std::move(*e));
  return out;
}

// The endpoint handler: every call in order, with the spec it was given.
class RecordingHandler final : public communicationmgr::AcqSpecReqHandler {
 public:
  struct Call {
    std::string op;
    dbs::AcqSpec spec;
  };

  void HandleCreateAcqSpec(const dbs::AcqSpec& spec) override { record("create", spec); }
  void HandleDeleteAcqSpec(const dbs::AcqSpec& spec) override { record("delete", spec); }
  void HandleExpiredAcqSpec(const dbs::AcqSpec& spec) override { record("expired", spec); }
  void HandleUpdateAcqSpec(const dbs::AcqSpec& spec) override { record("update", spec); }

  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // The ids given to `op`, in order.
  std::vector<dbs::DbID> Ids(const std::string& op) const {
    std::vector<dbs::DbID> ids;
    for (const Call& c : Calls()) {
      if (c.op == op) ids.push_back(c.spec.Id);
    }
    return ids;
  }

 private:
  void record(std::string op, const dbs::AcqSpec& spec) {
    std::lock_guard lock(mu_);
    calls_.push_back({std::move(op), spec});
  }

  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

// Counter sets held in memory; an id not held is none.
class FakeCounterSets final : public cntrsetmgr::Interface {
 public:
  std::vector<dbs::CounterSet> RetrieveAll() override { return sets; }
  std::optional<dbs::CounterSet> RetrieveByID(dbs::DbID id) override {
    for (const dbs::CounterSet& set : sets) {
      if (set.Id == id) return set;
    }
    return std::nullopt;
  }
  std::vector<dbs::CounterSet> sets;
};

// A query-predicate handler that supports no predicate: it holds nothing and never advises.
class IdleQPHandler final : public qphandler::QPHandler {
 public:
  std::vector<pcommon::RsrcId> FilterUnregFCRs(const std::vector<pcommon::RsrcId>& rsrcs) override {
    return rsrcs;
  }
  qphandler::AdviceToRsrcsMap GetAdvice(const base::Context&) override { return noAdvice(); }
  std::optional<qphandler::QPHandlerID> GetQPHandlerID(const dbs::ResourceSpec&) override {
    return std::nullopt;
  }
  void RegisterQP(const qphandler::QpToRegInfo&) override {}
  qphandler::AdviceToRsrcsMap UnregisterQP(const qphandler::QpToRegInfo&) override {
    return noAdvice();
  }

 private:
  static qphandler::AdviceToRsrcsMap noAdvice() {
    return {{qphandler::Register, {}}, {qphandler::Unregister, {}}};
  }
};
class IdleRegistrar final : public prm::ResourceRegistrar {
 public:
  void RegisterRsrcs(const std::vector<pcommon::RsrcId>&) override {}
  void UnregisterRsrcs(const std::vector<pcommon::RsrcId>&) override {}
};

// The registrar: every call in order, with the resources it was given.
class RecordingRegistrar final : public prm::ResourceRegistrar {
 public:
  struct Call {
    std::string op;
    std::vector<pcommon::RsrcId> ids;
  };

  void RegisterRsrcs(const std::vector<pcommon::RsrcId>& ids) override { record("register", ids); }
  void UnregisterRsrcs(const std::vector<pcommon::RsrcId>& ids) override {
    record("unregister", ids);
  }

  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // What the calls so far leave registered.
  pcommon::RsrcIdSet Held() const {
    pcommon::RsrcIdSet held;
    for (const Call& c : Calls()) {
      for (const pcommon::RsrcId& id : c.ids) {
        if (c.op == "register") {
          held.insert(id);
        } else {
          held.erase(id);
        }
      }
    }
    return held;
  }

 private:
  void record(std::string op, const std::vector<pcommon::RsrcId>& ids) {
    std::lock_guard lock(mu_);
    calls_.push_back({std::move(op), ids});
  }

  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

// One call of a hook: its name and the FCR specs (registration) or spec id (expiry) it got.
struct HookCall {
  std::string hook;
  std::vector<dbs::ResourceSpec> fcrSpecs;
  dbs::DbID id = 0;
};

// The manager, recording every call of its hooks.
class watchedMgr final : public acqSpecMgr {
 public:
  using acqSpecMgr::acqSpecMgr;
  ~watchedMgr() override { endTasks(); }
  watchedMgr(const watchedMgr&) = delete;
  watchedMgr& operator=(const watchedMgr&) = delete;

  std::vector<HookCall> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // The calls of one hook.
  std::vector<HookCall> Calls(const std::string& hook) const {
    std::vector<HookCall> out;
    for (HookCall& c : Calls()) {
      if (c.hook == hook) out.push_back(std::move(c));
    }
    return out;
  }
  // The hook calls that name the spec `id`, and every registration call.
  std::vector<HookCall> CallsAbout(dbs::DbID id) const {
    std::vector<HookCall> out;
    for (HookCall& c : Calls()) {
      if (c.id == id || !c.fcrSpecs.empty()) out.push_back(std::move(c));
    }
    return out;
  }
  // The spec the expiry timer is set for and its expiration.
  std::pair<dbs::DbID, int64_t> TimedSpec() {
    base::ReadGuard lock(muxAcqSpecs);
    return {exprState.id, exprState.exprSecs};
  }
  int64_t LastExprActionSecs() {
    base::ReadGuard lock(muxAcqSpecs);
    return exprState.lastExprActionSecs;
  }
  std::vector<dbs::DbID> DeletedInternalIDs() {
    base::ReadGuard lock(muxAcqSpecs);
    return {delAcqSpecs.begin(), delAcqSpecs.end()};
  }

 protected:
  void _updateAndResetTimer(const dbs::AcqSpec* spec) override {
    acqSpecMgr::_updateAndResetTimer(spec);
    record({"_updateAndResetTimer", {}, spec == nullptr ? 0 : spec->Id});
  }
  void _handleModOfAcqSpec(const dbs::AcqSpec& spec) override {
    record({"_handleModOfAcqSpec", {}, spec.Id});
    acqSpecMgr::_handleModOfAcqSpec(spec);
  }
  void _handleDelOfAcqSpec(const dbs::AcqSpec& spec) override {
    record({"_handleDelOfAcqSpec", {}, spec.Id});
    acqSpecMgr::_handleDelOfAcqSpec(spec);
  }
  void _handleFcrRegistrations(const std::vector<dbs::ResourceSpec>& fcrSpecs) override {
    record({"_handleFcrRegistrations", fcrSpecs, 0});
  }
  void _handleFcrUnregistrations(const std::vector<dbs::ResourceSpec>& fcrSpecs) override {
    record({"_handleFcrUnregistrations", fcrSpecs, 0});
  }

 private:
  void record(HookCall call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }

  mutable std::mutex mu_;
  std::vector<HookCall> calls_;
};

// A manager over `store` with recording peers. Start may be called again for a restart on the
// same store; each start gets fresh peers' records.
class Harness {
 public:
  explicit Harness(std::shared_ptr<dataaccess::AcqSpecDataInterface> store,
                   std::string runtimeEnv = "")
      : store_(std::move(store)), env_(std::move(runtimeEnv)) {}

  Config MakeConfig(base::Context ctx = base::Context::Background()) {
    return {.Ctx = std::move(ctx),
            .ActionOnPanic = [] {},
            .Coredb = store_,
            .QpHandler = qpHandler,
            .RsrcRegistrar = registrar,
            .CntrSetMgr = counterSets,
            .Commmgr = handler,
            .RuntimeEnv = env_,
            .Clock = &clock};
  }

  // Starts (or restarts) the manager and waits for its first expiry pass; false when Start
  // returned no interfaces.
  bool Start(base::Context ctx = base::Context::Background()) {
    handler = std::make_shared<RecordingHandler>();
    watched = nullptr;
    const uint64_t passes = ExpiryPasses();
    Handles h = start(MakeConfig(std::move(ctx)), [this](const Config& c) {
      auto m = std::make_shared<watchedMgr>(c);
      watched = m.get();
      return m;
    });
    manager = h.manager;
    sync = h.sync;
    if (manager == nullptr) return false;
    EXPECT_TRUE(WaitExpiryPasses(passes + 1));
    return true;
  }

  // The expiry passes of every manager of the test program so far.
  static uint64_t ExpiryPasses() {
    return peldor::testing::SummaryTotalsOf(introspect::RegistryName(kExpiredAcsSpecSummaryName))
        .count;
  }
  // Waits until `n` expiry passes have been recorded.
  static bool WaitExpiryPasses(uint64_t n) {
    return peldor::testing::Eventually([n] { return ExpiryPasses() >= n; });
  }

  // A listener with room for every event of a test.
  base::Chan<Event> Listen(std::size_t capacity = 100) {
    EventListener l = manager->CreateEventChannel(capacity);
    EXPECT_TRUE(l.Events.has_value());
    return l.Events.value_or(base::Chan<Event>(0));
  }

  // Adds the spec and expects success; returns its id.
  dbs::DbID MustAdd(dbs::AcqSpec& spec) {
    auto [id, err] = manager->Add(spec);
    EXPECT_FALSE(err) << err.Text();
    return id;
  }

  base::FakeClock clock;
  std::shared_ptr<FakeCounterSets> sets = std::make_shared<FakeCounterSets>();
  // What the manager asks for counter sets: `sets` unless a test puts a real manager here.
  std::shared_ptr<cntrsetmgr::Interface> counterSets = sets;
  std::shared_ptr<qphandler::QPHandler> qpHandler = std::make_shared<IdleQPHandler>();
  std::shared_ptr<prm::ResourceRegistrar> registrar = std::make_shared<IdleRegistrar>();
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  std::shared_ptr<Interface> manager;
  std::shared_ptr<SyncInterface> sync;
  // The running manager, for its hooks' records.
  watchedMgr* watched = nullptr;

 private:
  std::shared_ptr<dataaccess::AcqSpecDataInterface> store_;
  std::string env_;
};

inline int64_t Secs(const base::FakeClock& clock) { return base::UnixSeconds(clock.Now()); }

}  // namespace peldor::acqspecmgr::testutil
