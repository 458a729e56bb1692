// What the manager answers without changing anything: listeners' channels with their snapshot,
// the stored specs, a spec's counters and the base of a new spec.
#include <memory>
#include <utility>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager.h"

namespace peldor::acqspecmgr {

EventListener acqSpecMgr::CreateEventChannel(std::size_t capacity) {
  // Held from the read to the registration, so no change reaches the store in between.
  base::ReadGuard lock(muxAcqSpecs);
  auto [specs, err] = readAllOrWarn();
  if (err) return {};
  EventListener listener;
  for (dbs::AcqSpec& spec : specs) {
    if (isDone(spec)) continue;
    // The records read are fresh and the listener's alone.
    listener.Snapshot.push_back(
        {acqspecevent::NEW, std::make_shared<dbs::AcqSpec>(std::move(spec))});
  }
  listener.Events = channels.create(capacity);
  return listener;
}

base::Result<std::vector<dbs::AcqSpec>> acqSpecMgr::RetrieveAll() { return readAll(); }

base::Result<std::vector<dbs::AcqSpec>> acqSpecMgr::RetrieveAcqSpecPaginated(int limit,
                                                                             dbs::DbID offsetID) {
  base::Result<std::vector<dbs::AcqSpec>> r = coredb->GetAcqSpecPaginated(limit, offsetID);
  markInternal(r.value);
  return r;
}

base::Result<dbs::AcqSpec> acqSpecMgr::RetrieveByDbID(dbs::DbID id) { return readOne(id); }

std::vector<dbs::AcqSpecCidMid> acqSpecMgr::GetCidMids(const dbs::AcqSpec& spec) {
  if (spec.Counters.CounterSet < 1) return {spec.Counters.Cidmid};
  std::optional<dbs::CounterSet> set = cntrSetMgr->RetrieveByID(spec.Counters.CounterSet);
  if (!set) {
    Loggers().Logger().Warn("No counters found for CounterSet",
                            plogger::Int("CounterSetID", spec.Counters.CounterSet),
                            plogger::Int("AcqSpecDbID", spec.Id));
    return {};
  }
  return std::move(set->Counters).value_or(std::vector<dbs::AcqSpecCidMid>{});
}

dbs::AcqSpec acqSpecMgr::GetDefaultAcqSpec() {
  dbs::AcqSpec spec;
  spec.IntervalSecs = IntervalLowerBoundSec;
  spec.Expiration = defaultAcqSpecExpiration(clock, *tele.defaultTimeExceedsMax);
  return spec;
}

}  // namespace peldor::acqspecmgr
