// For the manager's tests: fakes of the query controller (holding real query specs), the
// provider pool, a scripted provider and the stats controller.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "propool/propool.h"
#include "qcontroller/qcontroller.h"
#include "stats_controller/stats_controller.h"
#include "statsprovider/errors.h"
#include "statsprovider/interface.h"

namespace peldor::sampling_manager::testutil {

using specPtr = std::shared_ptr<const qcontroller::QuerySpec>;

// A realised query spec of `provider` with `interval`, as the query controller keeps it.
inline specPtr MakeSpec(const pcommon::RsrcId& provider, int64_t interval, std::string queryID) {
  auto proposal = std::make_shared<qcurator::QueryProposal>();
  proposal->Interval = interval;
  proposal->AcqSpecIDs = {1};
  proposal->CounterInstances = {{.Cid = "cpu.usage", .Mid = 1, .Chandle = 10, .ResourceIds = {}}};
  auto [spec, err] = qcontroller::newQuerySpec(provider, std::move(proposal));
  if (err) throw std::runtime_error(err.Text());
  spec->setQueryID(std::move(queryID));
  return spec;
}

// Hands out the specs due at an offset as the query controller does: each spec of offset o and
// interval i at the offsets o, o + i, ... of the minute, once its executing flag could be set,
// until it is reported broken.
class FakeQueryController final : public qcontroller::Interface {
 public:
  void Add(specPtr spec, int64_t offset) {
    std::lock_guard lock(mu_);
    specs_.push_back({std::move(spec), offset});
  }

  // The next call of GetQuerySpecsAtOffset waits until Release; WaitHeld returns once it waits.
  void HoldNextAsk() {
    std::lock_guard lock(holdMu_);
    hold_ = Hold::kNext;
  }
  void WaitHeld() {
    std::unique_lock lock(holdMu_);
    holdChanged_.wait(lock, [&] { return hold_ == Hold::kHeld; });
  }
  void Release() {
    std::lock_guard lock(holdMu_);
    hold_ = Hold::kNone;
    holdChanged_.notify_all();
  }

  std::vector<specPtr> GetQuerySpecsAtOffset(int64_t offset) override {
    {
      std::unique_lock lock(holdMu_);
      if (hold_ == Hold::kNext) {
        hold_ = Hold::kHeld;
        holdChanged_.notify_all();
        holdChanged_.wait(lock, [&] { return hold_ == Hold::kNone; });
      }
    }
    std::lock_guard lock(mu_);
    offsets_.push_back(offset);
    std::vector<specPtr> due;
    for (const auto& [spec, specOffset] : specs_) {
      if (offset % spec->Interval() == specOffset % spec->Interval() && spec->SetExecuting()) {
        due.push_back(spec);
      }
    }
    return due;
  }
  // As the query controller forgets a broken query, the spec is not handed out again.
  void BrokenQueryID(const pcommon::RsrcId& provider,
                     const statsprovider::QueryID& queryID) override {
    std::lock_guard lock(mu_);
    broken_.emplace_back(provider, queryID);
    std::erase_if(specs_, [&](const std::pair<specPtr, int64_t>& s) {
      return s.first->Provider() == provider && s.first->QueryID() == queryID;
    });
  }

  std::vector<int64_t> Offsets() const {
    std::lock_guard lock(mu_);
    return offsets_;
  }
  std::vector<std::pair<pcommon::RsrcId, statsprovider::QueryID>> Broken() const {
    std::lock_guard lock(mu_);
    return broken_;
  }

 private:
  enum class Hold { kNone, kNext, kHeld };
  std::mutex holdMu_;
  std::condition_variable holdChanged_;
  Hold hold_ = Hold::kNone;  // guarded by holdMu_

  mutable std::mutex mu_;
  std::vector<std::pair<specPtr, int64_t>> specs_;
  std::vector<int64_t> offsets_;
  std::vector<std::pair<pcommon::RsrcId, statsprovider::QueryID>> broken_;
};

// A provider whose ExecuteQuery runs a script; it records the time of every call.
class ScriptedProvider final : public statsprovider::Interface {
 public:
  using Script = std::function<base::Result<statsprovider::ExecuteResult>(
      const base::Context&, const statsprovider::QueryID&)>;

  ScriptedProvider(base::Clock& clock, Script script) : clock_(clock), script_(std::move(script)) {}

  base::Result<statsprovider::ExecuteResult> ExecuteQuery(
      const base::Context& ctx, const statsprovider::QueryID& query) override {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(clock_.Now());
    }
    return script_(ctx, query);
  }
  std::vector<base::Time> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  base::Result<statsprovider::CreateResult> CreateQuery(const base::Context&,
                                                        const statsprovider::CreateSpec&) override {
    return {{}, unused()};
  }
  base::Error DeleteQuery(const base::Context&, const statsprovider::QueryID&) override {
    return unused();
  }
  base::Result<statsprovider::QueryInfo> GetQuery(const base::Context&,
                                                  const statsprovider::QueryID&) override {
    return {{}, unused()};
  }
  base::Result<statsprovider::StreamHandler> GetStream(const base::Context&,
                                                       const statsprovider::QueryID*,
                                                       const statsprovider::StreamSpec&) override {
    return {{}, unused()};
  }
  base::Result<bool> IsAvailable(const base::Context&) override { return {true, {}}; }
  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }
  base::Result<statsprovider::ListResult> ListCounters(const base::Context&,
                                                       std::int64_t) override {
    return {{}, unused()};
  }
  base::Result<std::vector<statsprovider::QueryID>> ListQueries(const base::Context&) override {
    return {{}, unused()};
  }
  base::Error UpdateQuery(const base::Context&, const statsprovider::QueryID&,
                          const statsprovider::UpdateSpec&) override {
    return unused();
  }

 private:
  static base::Error unused() { return base::Error::New("not used by the sampling manager"); }

  base::Clock& clock_;
  const Script script_;
  mutable std::mutex mu_;
  std::vector<base::Time> calls_;
};

// Lends the providers it was given; any other id has no factory.
class FakePool final : public propool::ProviderProxyPool {
 public:
  void Serve(const pcommon::RsrcId& rid, std::shared_ptr<statsprovider::Interface> provider) {
    std::lock_guard lock(mu_);
    providers_[rid.String()] = std::move(provider);
  }

  base::Result<std::shared_ptr<statsprovider::Interface>> Get(
      const pcommon::RsrcId& rid, propool::usage::ProviderProxyUsage cause) override {
    std::lock_guard lock(mu_);
    usages_.push_back(cause);
    auto it = providers_.find(rid.String());
    if (it == providers_.end()) {
      return {nullptr, base::Error::New("There is no factory for requested resource type")};
    }
    return {it->second, {}};
  }
  base::Result<std::shared_ptr<statsprovider::Interface>> GetByObj(
      const pcommon::RsrcId& rid, statsprovider::Attributes,
      propool::usage::ProviderProxyUsage cause) override {
    return Get(rid, cause);
  }
  void RegisterObjSupplier(propool::ObjSupplier) override {}

  std::vector<propool::usage::ProviderProxyUsage> Usages() const {
    std::lock_guard lock(mu_);
    return usages_;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<statsprovider::Interface>> providers_;
  std::vector<propool::usage::ProviderProxyUsage> usages_;
};

class FakeStatsController final : public stats_controller::Interface {
 public:
  std::atomic<bool> refuse = false;

  bool PostData(pcommon::RsrcId provider,
                std::unique_ptr<statsprovider::ExecuteResult> execRes) override {
    std::lock_guard lock(mu_);
    posts_.emplace_back(std::move(provider), std::move(*execRes));
    return !refuse;
  }
  std::vector<std::pair<pcommon::RsrcId, statsprovider::ExecuteResult>> Posts() const {
    std::lock_guard lock(mu_);
    return posts_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<pcommon::RsrcId, statsprovider::ExecuteResult>> posts_;
};

// An error as a provider answers it: of error type `type`, without messages.
inline base::Error ProviderError(std::string type) {
  statsprovider::StatsProviderError e;
  e.ErrorType = std::move(type);
  return statsprovider::ToError(std::move(e));
}

}  // namespace peldor::sampling_manager::testutil
