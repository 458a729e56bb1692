// For the tests of the manager's users: an Interface whose every operation answers the error
// "not used by this test" (and no listener, no counters, an empty default spec). A fake derives
// from it and overrides what its test calls.
#pragma once

#include <cstddef>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"

namespace peldor::acqspecmgr::testutil {

class UnusedManager : public Interface {
 public:
  base::Result<dbs::DbID> Add(dbs::AcqSpec&) override { return {0, unused()}; }
  EventListener CreateEventChannel(std::size_t) override { return {}; }
  base::Error DeleteAllAcqSpecs() override { return unused(); }
  base::Error DeleteByDbID(dbs::DbID) override { return unused(); }
  base::Result<std::vector<dbs::AcqSpec>> GetByFcrResourcesAndCounters(
      const pcommon::RsrcIdSet&, const CounterSummaries&) override {
    return {{}, unused()};
  }
  base::Result<std::vector<dbs::AcqSpec>> GetByResourcesAndCounters(
      const std::vector<std::vector<pcommon::RsrcId>>&,
      const std::vector<dbs::ExpandedCounterMetadataSummary>&) override {
    return {{}, unused()};
  }
  std::vector<dbs::AcqSpecCidMid> GetCidMids(const dbs::AcqSpec&) override { return {}; }
  dbs::AcqSpec GetDefaultAcqSpec() override { return {}; }
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAcqSpecPaginated(int, dbs::DbID) override {
    return {{}, unused()};
  }
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAll() override { return {{}, unused()}; }
  base::Result<dbs::AcqSpec> RetrieveByDbID(dbs::DbID) override { return {{}, unused()}; }
  base::Error Update(dbs::AcqSpec&) override { return unused(); }

 protected:
  static base::Error unused() { return base::Error::New("not used by this test"); }
};

}  // namespace peldor::acqspecmgr::testutil
