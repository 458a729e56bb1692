// For tests of the acquisition-spec API: an endpoint manager that knows a fixed set of endpoint
// ids, and an acquisition-spec manager whose Add and Update answer what the test scripts, for
// the failures a real store cannot be made to give on demand.
#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/clock/clock.h"
#include "communicationmgr/communicationmgr.h"

namespace peldor::dwix::util::testutil {

inline int64_t NowSecs() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             base::SystemClock().Now().time_since_epoch())
      .count();
}

// Endpoints that exist: `present`, owned by the empty user name. Records each lookup.
class FakeClientManager final : public communicationmgr::ClientManager {
 public:
  explicit FakeClientManager(std::set<communicationmgr::ClientID> present = {})
      : present_(std::move(present)) {}

  std::set<communicationmgr::ClientID> ClientSpecsPresent(
      std::string_view owner, std::span<const communicationmgr::ClientID> ids) override {
    std::lock_guard lock(mu_);
    owners_.emplace_back(owner);
    std::set<communicationmgr::ClientID> found;
    for (const auto& id : ids) {
      if (owner.empty() && present_.contains(id)) found.insert(id);
    }
    return found;
  }
  base::Result<communicationmgr::ClientID> Create(std::string_view,
                                                  const communicationmgr::ClientSpec&) override {
    return {"", base::Error::New("not served here")};
  }
  base::Result<std::vector<communicationmgr::ClientID>> DeleteByIDs(
      std::string_view, std::span<const communicationmgr::ClientID>) override {
    return {{}, base::Error::New("not served here")};
  }
  base::Result<communicationmgr::ClientSpec> Get(std::string_view,
                                                 const communicationmgr::ClientID&) override {
    return {{}, base::Error::New("not served here")};
  }
  std::map<communicationmgr::ClientID, int64_t> GetAcqSpecsCount(
      std::string_view, std::span<const communicationmgr::ClientID>) override {
    return {};
  }
  base::Result<std::vector<communicationmgr::ClientSpec>> GetAll(std::string_view) override {
    return {{}, {}};
  }
  base::Error Update(std::string_view, const communicationmgr::ClientID&,
                     const communicationmgr::ClientSpec&) override {
    return base::Error::New("not served here");
  }

  // The user names the lookups were made with.
  std::vector<std::string> Owners() const {
    std::lock_guard lock(mu_);
    return owners_;
  }

 private:
  const std::set<communicationmgr::ClientID> present_;
  mutable std::mutex mu_;
  std::vector<std::string> owners_;
};

// Add answers `addAnswer` and records the spec; the default spec is the manager's (interval 10,
// expiration 6000 seconds from now); every other operation fails or answers nothing.
class ScriptedAcqSpecManager final : public acqspecmgr::Interface {
 public:
  base::Result<dbs::DbID> addAnswer{1, {}};
  std::vector<dbs::AcqSpec> added;

  base::Result<dbs::DbID> Add(dbs::AcqSpec& spec) override {
    added.push_back(spec);
    return {addAnswer.value, addAnswer.err};
  }
  acqspecmgr::EventListener CreateEventChannel(std::size_t) override { return {}; }
  base::Error DeleteAllAcqSpecs() override { return unavailable(); }
  base::Error DeleteByDbID(dbs::DbID) override { return unavailable(); }
  base::Result<std::vector<dbs::AcqSpec>> GetByFcrResourcesAndCounters(
      const pcommon::RsrcIdSet&, const acqspecmgr::CounterSummaries&) override {
    return {{}, unavailable()};
  }
  base::Result<std::vector<dbs::AcqSpec>> GetByResourcesAndCounters(
      const std::vector<std::vector<pcommon::RsrcId>>&,
      const std::vector<dbs::ExpandedCounterMetadataSummary>&) override {
    return {{}, unavailable()};
  }
  std::vector<dbs::AcqSpecCidMid> GetCidMids(const dbs::AcqSpec&) override { return {}; }
  dbs::AcqSpec GetDefaultAcqSpec() override {
    dbs::AcqSpec spec;
    spec.IntervalSecs = 10;
    spec.Expiration = NowSecs() + acqspecmgr::defaultExprDuration;
    return spec;
  }
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAcqSpecPaginated(int, dbs::DbID) override {
    return {{}, unavailable()};
  }
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAll() override { return {{}, unavailable()}; }
  base::Result<dbs::AcqSpec> RetrieveByDbID(dbs::DbID) override { return {{}, unavailable()}; }
  base::Error Update(dbs::AcqSpec&) override { return unavailable(); }

 private:
  static base::Error unavailable() { return base::Error::New("connection refused"); }
};

}  // namespace peldor::dwix::util::testutil
