// Expiry: one timer set for the earliest pending expiration, kept pointed at it by the hooks the
// changes call, and a task that runs a pass each time it fires. A pass expires what is due under
// the write lock and announces it after; the endpoint handler hears of an expiry after the
// listeners, outside the lock.
//
// A store that cannot be read leaves what is pending unknown, so the pass is tried again after
// exprRetryAfterStoreError rather than waiting for an unrelated change to set the timer.
#include <functional>
#include <optional>
#include <utility>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager.h"
#include "base/sync/select.h"

namespace peldor::acqspecmgr {
namespace {

// Whether a spec of `specs` with an FCR spec equal to `fcrSpec` expires after `nowSecs`; internal
// specs count.
bool heldAfter(const std::vector<dbs::AcqSpec>& specs, const dbs::ResourceSpec& fcrSpec,
               int64_t nowSecs) {
  for (const dbs::AcqSpec& spec : specs) {
    if (spec.Expiration > nowSecs && dbs::Equals(spec.GetFcrSpec(), &fcrSpec)) return true;
  }
  return false;
}

}  // namespace

void acqSpecMgr::_updateAndResetTimer(const dbs::AcqSpec* spec) {
  exprState.id = spec == nullptr ? 0 : spec->Id;
  exprState.exprSecs = spec == nullptr ? maxExprTimeSec : spec->Expiration;
  exprState.resetTimer(now());
}

void acqSpecMgr::_handleModOfAcqSpec(const dbs::AcqSpec& spec) {
  if (spec.Expiration == exprState.exprSecs) return;
  if (spec.Expiration < exprState.exprSecs) {
    _updateAndResetTimer(&spec);
    return;
  }
  if (exprState.id != spec.Id) return;
  // The timed spec moved later: another may come first now.
  std::optional<dbs::AcqSpec> first = _getFirstToExpireAcqSpec();
  _updateAndResetTimer(first ? &*first : nullptr);
}

void acqSpecMgr::_handleDelOfAcqSpec(const dbs::AcqSpec& spec) {
  if (exprState.id != spec.Id) return;
  std::optional<dbs::AcqSpec> first = _getFirstToExpireAcqSpec();
  _updateAndResetTimer(first ? &*first : nullptr);
}

const dbs::AcqSpec* acqSpecMgr::firstPending(const std::vector<dbs::AcqSpec>& specs) const {
  const dbs::AcqSpec* first = nullptr;
  for (const dbs::AcqSpec& spec : specs) {
    if (isDone(spec)) continue;
    if (first == nullptr || spec.Expiration < first->Expiration) first = &spec;
  }
  return first;
}

std::optional<dbs::AcqSpec> acqSpecMgr::_getFirstToExpireAcqSpec() {
  auto [specs, err] = readAllOrWarn();
  if (err) {
    retryExpiryLater();
    return std::nullopt;
  }
  const dbs::AcqSpec* first = firstPending(specs);
  if (first == nullptr) return std::nullopt;
  return *first;
}

void acqSpecMgr::retryExpiryLater() { exprState.retryTimer.Reset(exprRetryAfterStoreError); }

void acqSpecMgr::processExpirationTracker(const std::function<void()>& pass) {
  base::Select wait;
  const int timerFired = wait.Recv(exprState.exprTimer.C());
  wait.Recv(exprState.retryTimer.C());
  while (true) {
    pass();
    const base::SelectResult r = wait.Wait(tasksCtx);
    // When a timer and the end come together, the end wins: no pass after it.
    if (r.Ended() || tasksCtx.IsDone()) break;
    if (r.index == timerFired) tele.exprTimerFire->Inc(1);
  }
  base::WriteGuard lock(muxAcqSpecs);
  exprState.exprTimer.Stop();
  exprState.retryTimer.Stop();
}

std::vector<dbs::AcqSpec> acqSpecMgr::takeExpired(const std::vector<dbs::AcqSpec>& specs,
                                                  int64_t nowSecs) {
  std::vector<dbs::AcqSpec> expired;
  for (const dbs::AcqSpec& spec : specs) {
    if (!isDone(spec) && spec.Expiration <= nowSecs) expired.push_back(spec);
  }
  // Two expired specs with equal FCR specs put it on the list twice; unregistering a resource
  // twice does no harm.
  std::vector<dbs::ResourceSpec> unregs;
  for (const dbs::AcqSpec& spec : expired) {
    dbs::ResourceSpec fcrSpec = spec.GetFcrSpec();
    if (!dbs::Empty(fcrSpec) && !heldAfter(specs, fcrSpec, nowSecs)) {
      unregs.push_back(std::move(fcrSpec));
    }
  }
  exprState.lastExprActionSecs = nowSecs;
  _updateAndResetTimer(firstPending(specs));
  tele.rsrcUnregsDueToExpr->Update(static_cast<double>(unregs.size()));
  if (!unregs.empty()) _handleFcrUnregistrations(unregs);
  return expired;
}

void acqSpecMgr::handleAcqSpecExpiration() {
  Loggers().Logger().Debug("Removing expired acqSpecs");
  const int64_t nowSecs = now();
  std::vector<dbs::AcqSpec> expired;
  {
    base::WriteGuard lock(muxAcqSpecs);
    // This pass settles whatever a retry was waiting for.
    exprState.retryTimer.Stop();
    auto [specs, err] = readAllOrWarn();
    if (err) {
      retryExpiryLater();
    } else {
      expired = takeExpired(specs, nowSecs);
    }
  }
  Loggers().Logger().Debug("Updating expired AcqSpecs",
                           plogger::Int("val", static_cast<int64_t>(expired.size())));
  tele.expiredSpecs->Update(static_cast<double>(expired.size()));
  for (const dbs::AcqSpec& spec : expired) {
    Loggers().Logger().Debug("Deleted expired acqSpec", plogger::Int("id", spec.Id),
                             plogger::Int("expiration", spec.Expiration));
    const _channels::sendResult sent = channels.send(acqspecevent::EXPIRED, spec);
    commmgr->HandleExpiredAcqSpec(spec);
    Loggers().Logger().Debug("Issued EXPIRED AcqSpec Event", plogger::Int("sent", sent.sent),
                             plogger::Int("dropped", sent.dropped));
  }
}

}  // namespace peldor::acqspecmgr
