// For tests of the components that create acquisition specs by themselves: a provider manager
// that lists what the test sets, and an acquisition-spec manager that numbers the specs it takes
// and refuses a spec equal to one it holds as a duplicate, as the store's unique key does.
//
// Threads: every member is safe from any thread; GetAll blocks its caller while held.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "ppm/ppm.h"
#include "slthelper/host.h"

namespace peldor::testing {

// A host provider as the provider manager lists it: {"HOST", id, "moid"} with its host record.
inline ppm::Provider HostProvider(const std::string& id, dbs::DbID dbid = 0) {
  ppm::Provider p;
  p.Dbid = dbid;
  p.RsrcID = {"HOST", id, "moid"};
  slthelper::Host host;
  host.IdValue = id;
  p.attributes = std::make_shared<const slthelper::Host>(host);
  return p;
}

class ListedProviders final : public ppm::Interface {
 public:
  void Set(std::vector<ppm::Provider> providers) {
    std::lock_guard lock(mu_);
    providers_ = std::move(providers);
  }
  // From now on every GetAll waits for a Release of its own.
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  // Lets one held GetAll (waiting now or the next to come) answer.
  void Release() {
    std::lock_guard lock(mu_);
    ++permits_;
    cv_.notify_all();
  }
  int Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  std::vector<ppm::Provider> GetAll() override {
    std::unique_lock lock(mu_);
    ++calls_;
    if (held_) {
      cv_.wait(lock, [&] { return permits_ > 0; });
      --permits_;
    }
    return providers_;
  }
  std::optional<base::Chan<ppm::Event>> CreateEventChannel(std::size_t) override { return {}; }
  statsprovider::Attributes GetAttributesByRsrcID(const pcommon::RsrcId&) override { return {}; }
  std::optional<ppm::Provider> GetByDbID(dbs::DbID) override { return {}; }
  std::optional<ppm::Provider> GetByRsrcID(const pcommon::RsrcId&) override { return {}; }
  dbs::DbID GetDbID(const pcommon::RsrcId&) override { return 0; }
  pcommon::RsrcId GetRsrcID(dbs::DbID) override { return {}; }
  bool IsAvailable(const pcommon::RsrcId&) override { return true; }
  void ProviderUnavailableHint(const pcommon::RsrcId&) override {}

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<ppm::Provider> providers_;
  bool held_ = false;
  int permits_ = 0;
  int calls_ = 0;
};

class NumberingAcqSpecManager final : public acqspecmgr::Interface {
 public:
  // Add answers this error (without an id) for every spec it holds true of.
  void Refuse(std::function<bool(const dbs::AcqSpec&)> refuse) {
    std::lock_guard lock(mu_);
    refuse_ = std::move(refuse);
  }
  // DeleteByDbID of `id` fails until Allow is called for it.
  void FailDeletion(dbs::DbID id) {
    std::lock_guard lock(mu_);
    failDeletions_.insert(id);
  }
  void AllowDeletion(dbs::DbID id) {
    std::lock_guard lock(mu_);
    failDeletions_.erase(id);
  }
  // Every spec Add was called with, as it was given, in call order.
  std::vector<dbs::AcqSpec> Offered() const {
    std::lock_guard lock(mu_);
    return offered_;
  }
  // The specs held, in the order they were added.
  std::vector<dbs::AcqSpec> Held() const {
    std::lock_guard lock(mu_);
    return held_;
  }
  // Every id DeleteByDbID was called with, in call order, failed calls included.
  std::vector<dbs::DbID> DeleteCalls() const {
    std::lock_guard lock(mu_);
    return deleteCalls_;
  }

  base::Result<dbs::DbID> Add(dbs::AcqSpec& spec) override {
    std::lock_guard lock(mu_);
    offered_.push_back(spec);
    if (refuse_ && refuse_(spec)) return {0, base::Error::New("validation failed")};
    for (const dbs::AcqSpec& held : held_) {
      if (held.Counters == spec.Counters && held.Resources == spec.Resources &&
          held.IntervalSecs == spec.IntervalSecs) {
        return {held.Id, base::Error::New("duplicate key value violates unique constraint")};
      }
    }
    spec.Id = ++lastId_;
    held_.push_back(spec);
    return {spec.Id, {}};
  }
  base::Error DeleteByDbID(dbs::DbID id) override {
    std::lock_guard lock(mu_);
    deleteCalls_.push_back(id);
    if (failDeletions_.contains(id)) return base::Error::New("connection refused");
    std::erase_if(held_, [id](const dbs::AcqSpec& s) { return s.Id == id; });
    return {};
  }
  acqspecmgr::EventListener CreateEventChannel(std::size_t) override { return {}; }
  base::Error DeleteAllAcqSpecs() override { return unserved(); }
  base::Result<std::vector<dbs::AcqSpec>> GetByFcrResourcesAndCounters(
      const pcommon::RsrcIdSet&, const acqspecmgr::CounterSummaries&) override {
    return {{}, unserved()};
  }
  base::Result<std::vector<dbs::AcqSpec>> GetByResourcesAndCounters(
      const std::vector<std::vector<pcommon::RsrcId>>&,
      const std::vector<dbs::ExpandedCounterMetadataSummary>&) override {
    return {{}, unserved()};
  }
  std::vector<dbs::AcqSpecCidMid> GetCidMids(const dbs::AcqSpec&) override { return {}; }
  dbs::AcqSpec GetDefaultAcqSpec() override { return {}; }
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAcqSpecPaginated(int, dbs::DbID) override {
    return {{}, unserved()};
  }
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAll() override { return {{}, unserved()}; }
  base::Result<dbs::AcqSpec> RetrieveByDbID(dbs::DbID) override { return {{}, unserved()}; }
  base::Error Update(dbs::AcqSpec&) override { return unserved(); }

 private:
  static base::Error unserved() { return base::Error::New("not served by this fake"); }

  mutable std::mutex mu_;
  std::function<bool(const dbs::AcqSpec&)> refuse_;
  std::set<dbs::DbID> failDeletions_;
  std::vector<dbs::AcqSpec> offered_;
  std::vector<dbs::AcqSpec> held_;
  std::vector<dbs::DbID> deleteCalls_;
  dbs::DbID lastId_ = 0;
};

}  // namespace peldor::testing
