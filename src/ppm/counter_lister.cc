// One provider's counter listing: the changes of its catalogue since its tracking serial number
// are copied into the state store and the counter-handle view, the change is announced with
// ProviderGenericCounter, and the serial number moves on to the listing's.
//
// A counter the store refuses (bad input, a constraint it breaks) is logged, counted and skipped:
// the provider would report it the same way again. A store failure that may pass (the connection
// lost, the store busy) holds the serial number back instead, so the next cycle lists the same
// changes again and nothing is lost; the counters stored meanwhile are found by the upsert, not
// stored twice.
#include <string>
#include <unordered_map>
#include <utility>

#include "base/json/encode.h"
#include "dataaccessmgr/error_tests.h"
#include "plogger/field.h"
#include "ppm/logger.h"
#include "ppm/manager.h"
#include "propool/usage/usage.h"

namespace peldor::ppm {
namespace {

// A counter that cannot be encoded is logged as null, so the record about it still goes out.
plogger::Field counterField(const statsprovider::StatsCounter& counter) {
  auto [json, err] = base::json::Marshal(counter);
  return plogger::Any("counter", err ? "null" : std::move(json));
}

plogger::Field providerField(const Provider& p) { return plogger::String("provider", p.String()); }

// A provider that is not an SLT host gives a null record, and the pool is then asked with null
// attributes.
statsprovider::Attributes hostRecordOf(const Provider& p) {
  std::optional<slthelper::Host> host = p.AsSLTHost();
  if (!host) return nullptr;
  return std::make_shared<const slthelper::Host>(std::move(*host));
}

}  // namespace

// p is a copy: the refresh time and number set on it reach the view through commitTrackingSn
// alone. Every return before that call leaves the view's old number and refresh time in place, so
// the same changes are asked for again.
void providerManager::counterLister(Provider p, const std::function<void()>& firstRefreshed) {
  auto [proxy, proxyErr] =
      providerPool_->GetByObj(p.RsrcID, hostRecordOf(p), propool::usage::CounterRefresher);
  if (proxyErr) {
    Loggers().Logger().Error("Could not get a provider proxy.", providerField(p),
                             plogger::Err(proxyErr));
    return;
  }
  // The provider's transport measures the deadline on the system clock.
  auto [callCtx, cancel] = base::WithTimeout(ctx_, externalOpTimeout_);
  // The deadline covers this one call; the store work below does not run under it.
  auto [listed, listErr] = proxy->ListCounters(callCtx, p.trackingSn);
  cancel();
  if (listErr) {
    Loggers().Logger().Error("Could not list provider's counters.", providerField(p),
                             plogger::Err(listErr));
    return;
  }

  tele_->counterListingSummary->Update(static_cast<double>(listed.Registered.size()));
  Loggers().Logger().Info("Processing registered counters list", providerField(p),
                          plogger::Int("length", static_cast<int64_t>(listed.Registered.size())));
  // Additions go first, so a counter id that stands in both lists is stored and then removed.
  const catalogueChange registered = storeRegisteredCounters(p, listed.Registered);
  Loggers().Logger().Info("Processing unregistered counters list", providerField(p),
                          plogger::Int("length", static_cast<int64_t>(listed.Unregistered.size())));
  catalogueChange unregistered;
  // Skipping an empty list saves reading the provider's counters from the store.
  if (!listed.Unregistered.empty()) {
    unregistered = removeUnregisteredCounters(p, listed.Unregistered);
  }
  Loggers().Logger().Info("chandleView",
                          plogger::Int("size", static_cast<int64_t>(counterChandleView_->size())));

  p.lastCounterRefresh = clock_.Now();
  // Nothing was stored or removed: no event and no commit, even if the listing carries a higher
  // number. A provider at 0 that answers with an empty listing numbered 7 is asked from 0 again.
  if (!registered.changed && !unregistered.changed) return;
  send(ProviderGenericCounter, p);
  // Both flags can be set at once. If counter a fails for now and b is stored, b has just been
  // announced, yet the number stays, so the next listing brings a and b again.
  if (registered.heldBack || unregistered.heldBack) {
    Loggers().Logger().Warn(
        "A store failure kept counters out; trackingSn stays for the next listing.",
        providerField(p));
    return;
  }
  commitTrackingSn(p, listed.LastUpdated, firstRefreshed);
}

// Hands the whole batch to the store in one call and judges each counter by its own outcome, so
// one refusal does not stop the others. The result's changed means that at least one counter came
// back with its handles, heldBack that at least one failure may pass.
catalogueChange providerManager::storeRegisteredCounters(
    const Provider& p, const std::vector<statsprovider::StatsCounter>& counters) {
  catalogueChange result;
  dbs::UpsertedCounters stored = statedb_->UpsertStatsCounters(p.Dbid, counters);
  // Outcome i belongs to counter i; the second bound keeps a shorter answer from being read past
  // its end.
  for (std::size_t i = 0; i < counters.size() && i < stored.Counters.size(); ++i) {
    const statsprovider::StatsCounter& counter = counters[i];
    const dbs::UpsertedCounter& outcome = stored.Counters[i];
    if (outcome.Err) {
      Loggers().Logger().Error("Could not upsert counter.", counterField(counter),
                               plogger::Err(outcome.Err));
      tele_->persistenceErrorCount->Inc(1);
      result.heldBack |= dataaccessmgr::IsTransientStoreFailure(outcome.Err);
      continue;
    }
    // Asking for the level first avoids encoding each counter of a large catalogue as JSON when
    // debug records are off.
    if (Loggers().Logger().Enabled(plogger::Level::Debug)) {
      Loggers().Logger().Debug("Counter upserted.", plogger::Int("dbid", outcome.Id),
                               counterField(counter));
    }
    tele_->upsertedCounterCount->Inc(1);
    // The counter itself is stored and counted by now, but without its handles it is not a change
    // to announce.
    if (outcome.HandlesErr) {
      Loggers().Logger().Error("Could not fetch CidMids DbIDs.", counterField(counter),
                               plogger::Err(outcome.HandlesErr));
      tele_->fetchCidMidFromDbFailedCount->Inc(1);
      result.heldBack |= dataaccessmgr::IsTransientStoreFailure(outcome.HandlesErr);
      continue;
    }
    result.changed = true;
  }
  // The view is written once for the batch and before the caller sends the event, so a listener
  // can resolve the new handles as soon as it hears of them.
  counterChandleView_->upsert(&stored.Handles);
  return result;
}

// The provider names counters by CID while the store deletes by row id, so the provider's stored
// counters are read once and indexed by CID.
catalogueChange providerManager::removeUnregisteredCounters(
    const Provider& p, const std::vector<statsprovider::CID>& cids) {
  catalogueChange result;
  auto [stored, readErr] = statedb_->SelectCounters(false, p.Dbid, "", 0);
  if (readErr) {
    Loggers().Logger().Error("Failed to read counters to compute removal of unregistered.",
                             plogger::Int("provider-dbid", p.Dbid), plogger::Err(readErr));
    // Without the stored rows no id can be matched, so nothing is removed; a failure that may pass
    // makes the next listing bring the same ids again.
    result.heldBack = dataaccessmgr::IsTransientStoreFailure(readErr);
    return result;
  }
  std::unordered_map<std::string, dbs::DbID> byCid;
  for (const dbs::Counter& c : stored) byCid.emplace(c.CID.str(), c.Id);
  for (const statsprovider::CID& cid : cids) {
    auto found = byCid.find(cid.str());
    // An id the store does not hold is no change, so a listing of nothing but unknown ids does not
    // move the number.
    if (found == byCid.end()) {
      tele_->unknownUnregCidCount->Inc(1);
      Loggers().Logger().Warn("Unknown unregistered CID", providerField(p),
                              plogger::String("CID", cid.str()));
      continue;
    }
    if (base::Error err = statedb_->DeleteCounter(p.Dbid, found->second)) {
      Loggers().Logger().Error("Failed to delete unregistered counter", plogger::Err(err),
                               providerField(p), plogger::Int("dbid", found->second));
      result.heldBack |= dataaccessmgr::IsTransientStoreFailure(err);
      continue;
    }
    tele_->unregisteredCounterCount->Inc(1);
    result.changed = true;
  }
  return result;
}

// The store is written before the view. If the store fails, the view keeps the old number as well,
// the two still agree, and firstRefreshed is not called.
void providerManager::commitTrackingSn(Provider& p, int64_t lastUpdated,
                                       const std::function<void()>& firstRefreshed) {
  p.trackingSn = lastUpdated;
  if (base::Error err = statedb_->UpdateProviderTrackingSn(p.Dbid, lastUpdated)) {
    Loggers().Logger().Warn("Could not update trackingSn.", providerField(p), plogger::Err(err));
    return;
  }
  if (!providerView_->updateTrackingSn(p.RsrcID, lastUpdated)) {
    Loggers().Logger().Warn("Could not update trackingSn for providerView.", providerField(p));
  }
  if (!providerView_->updateLastCounterRefresh(p.RsrcID, p.lastCounterRefresh)) {
    Loggers().Logger().Warn("Could not update lastCounterRefresh for providerView.",
                            providerField(p));
  }
  // Runs after each commit that reached the store, not just the first, and also when a view update
  // was only warned about.
  firstRefreshed();
}

}  // namespace peldor::ppm
