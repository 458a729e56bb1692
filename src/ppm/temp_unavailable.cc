// The clean-up of providers that stayed temporarily unavailable for more than 600 seconds: a
// provider leaves between 600 seconds and 600 seconds plus one period after it became
// temporarily unavailable.
#include "base/gofmt/duration.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "ppm/logger.h"
#include "ppm/manager.h"

namespace peldor::ppm {

// Sleeps first and cleans up after, so the first pass comes one period after the start. A
// cancellation during the sleep ends the loop without a last pass.
void providerManager::processTemporarilyUnavailable2Unavailable() {
  Loggers().Logger().Info(
      "Starting (temporarilyUnavailable -> unavailable) process",
      plogger::String("period", base::gofmt::FormatDuration(tempUnavailable2UnavailablePeriod_)));
  auto cleanUp =
      util::recoverable::Func([this] { doTemporarilyUnavailable2Unavailable(); }, panicAction_);
  while (!isCancelled()) {
    if (!base::Sleep(ctx_, tempUnavailable2UnavailablePeriod_, clock_)) {
      Loggers().Logger().Info(
          "Received cancellation",
          plogger::String("sub-component", "processTemporarilyUnavailable2Unavailable"));
      break;
    }
    cleanUp();
  }
}

void providerManager::doTemporarilyUnavailable2Unavailable() {
  // A cheap way out that does not wait for the gate. The count may change before the gate is
  // obtained, so the result of the transition is checked again below.
  if (providerView_->temporarilyUnavailableCount() == 0) return;
  auto [release, waited] = eventsVsProcesses_->WaitUntilAvailable();
  // Held until the function returns, so the view change, the deletion of the rows and the events
  // fall within one hold of the gate.
  gateHold hold(std::move(release));
  Loggers().Logger().Info("Potentially transitioning TemporarilyUnavailable into Unavailable",
                          plogger::Int("extra-wait", wholeMillis(waited)));
  std::vector<Provider> removed = providerView_->transitionTemporarilyUnavailable2Unavailable();
  if (removed.empty()) return;
  // The view has already let these providers go. Rows deleted are counted apart from them, and the
  // metric follows the view's number.
  const int64_t deleted = deleteRemovedProvidersThenSendEvent(removed);
  Loggers().Logger().Info(
      "Transitioned from TemporarilyUnavailable into Unavailable",
      plogger::Int("total-removed-from-view", static_cast<int64_t>(removed.size())),
      plogger::Int("total-removed-from-db", deleted));
  tele_->transitionedTempU2UCount->Inc(static_cast<double>(removed.size()));
}

}  // namespace peldor::ppm
