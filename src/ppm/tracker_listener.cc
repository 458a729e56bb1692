// The host tracker listener: applies the host tracker's events between refreshes. It never waits
// for the gate: a batch that arrives while a refresh or a clean-up holds it is dropped and
// counted, and the next refresh makes up for it. Kinds 1 and 2 take effect as they are met;
// hosts learned from kind 0 are stored after the loop, and attribute updates come last.
#include <utility>

#include "plogger/field.h"
#include "ppm/logger.h"
#include "ppm/manager.h"

namespace peldor::ppm {

void providerManager::processHostTrackerListener() {
  auto handle = util::recoverable::Func1<const slthelper::trackerEventBatch&>(
      [this](const slthelper::trackerEventBatch& batch) { handleTrackerEventBatch(batch); },
      panicAction_);
  // The order matters to whoever waits on hostTrackerListenerInPlace: by the time that signal
  // closes, the channel has been claimed and the filter switched on.
  base::Chan<slthelper::trackerEventBatch> events = hostTracker_->ClaimEventsChannel();
  hostTracker_->SetFilter(true);
  join_.hostTrackerListenerInPlace.Close();
  while (!isCancelled()) {
    base::RecvResult<slthelper::trackerEventBatch> got = events.Recv(ctx_);
    if (got.status == base::RecvStatus::kCanceled) {
      Loggers().Logger().Info("Received cancellation",
                              plogger::String("sub-component", "host-tracker-listener"));
      break;
    }
    if (got.status == base::RecvStatus::kClosed) {
      Loggers().Logger().Error(
          "Tracker event channel closed. Stopping listener. Acceptable during shutdown.",
          plogger::String("sub-component", "host-tracker-listener"));
      break;
    }
    // The item is read only after the cancelled and closed results have left the loop. The
    // reference points into got, so it is good for this iteration only.
    const slthelper::trackerEventBatch& batch = *got.item;
    // hold takes over the release before entered is tested and lives to the end of the iteration,
    // so the continue needs no release of its own. The gate therefore stays held through all of
    // handle(batch), including the waits for host reads.
    auto [entered, release] = eventsVsProcesses_->EnterIfAvailable();
    gateHold hold(std::move(release));
    if (entered) {
      handle(batch);
      continue;
    }
    Loggers().Logger().Info("Ignoring events while sync refresh is ongoing",
                            plogger::Int("num-dropped", static_cast<int64_t>(batch.size())));
    // Counts events, not batches: a dropped batch of three adds 3 to the counter that a single
    // ignored event raises by 1.
    tele_->hostTrackerEventIgnoredCount->Inc(static_cast<double>(batch.size()));
  }
  // The tracker's owner joins the tracker's task once nobody holds it any more.
  hostTracker_.reset();
  // Closed after the reset, so that whoever waits for this signal finds the listener's hold on the
  // tracker already gone.
  listenerEnded_.Close();
}

// Sorts a batch into work done at once and work that needs a host record. The futures for such
// records are only collected in the loop and called after it, so a slow read does not hold up the
// status changes and removals later in the batch.
void providerManager::handleTrackerEventBatch(const slthelper::trackerEventBatch& batch) {
  Loggers().Logger().Info("Received a batch of tracker events",
                          plogger::Int("count", static_cast<int64_t>(batch.size())));
  std::vector<sltHostFuture> learned;
  std::vector<providerHostFutureTuple> updates;
  for (const pcommon::TrackerEvent& event : batch) {
    // Returning here also leaves out the two calls after the loop, so hosts collected so far are
    // neither stored nor updated.
    if (isCancelled()) return;
    const pcommon::RsrcId& id = event.ObjectID;
    // Chooses the counter for this event. Events of kinds 1 and 2 for an unknown host still count
    // as handled, whereas an attribute update for an unknown host counts as ignored.
    bool handled = true;
    if (id.RsrcType != pcommon::RsrcTypeHost) {
      Loggers().Logger().Error("Received unexpected resource in event. Ignoring.",
                               plogger::String("rsrcid", id.String()),
                               plogger::Int("tracker-event-type", event.EventID));
      handled = false;
    } else if (!event.IsProvider) {
      Loggers().Logger().Warn("Received non-provider event. Ignoring.",
                              plogger::String("rsrcid", id.String()),
                              plogger::Int("tracker-event-type", event.EventID));
      handled = false;
    } else {
      switch (event.EventID) {
        case pcommon::TEventAvailable:
          // An empty result means there was no provider to switch to available, so the host is
          // treated as new and its record is requested.
          if (!potentiallySetPotentialProviderToAvailable(id).has_value()) {
            learned.push_back(getHostFromInvFuture(trackerHostReadTimeout, id));
          }
          break;
        case pcommon::TEventTempUnavailable:
          if (!potentiallySetPotentialProviderToTemporarilyUnavailable(id).has_value()) {
            Loggers().Logger().Warn("Received temp-unavailable event for unkown provider",
                                    plogger::String("rsrcid", id.String()));
          }
          break;
        case pcommon::TEventUnavailable:
          // remove hands back the entry it took out, which gives the deletion its provider without
          // a separate look-up that could find a different state.
          if (std::optional<Provider> removed = providerView_->remove(id)) {
            deleteRemovedProvidersThenSendEvent({*removed});
          } else {
            Loggers().Logger().Warn("Received Unavailable for non-existing provider",
                                    plogger::String("rsrcid", id.String()));
          }
          break;
        case pcommon::TEventAttributeUpdate:
          if (std::optional<Provider> known = providerView_->get(id)) {
            updates.push_back({*known, getHostFromInvFuture(trackerHostReadTimeout, id)});
          } else {
            Loggers().Logger().Warn("Received attribute update event for unknown provider",
                                    plogger::String("rsrcid", id.String()));
            handled = false;
          }
          break;
        default:
          Loggers().Logger().Error("Received unexpected event from entity tracker",
                                   plogger::Int("EventID", event.EventID),
                                   plogger::String("rsrcid", id.String()));
          handled = false;
      }
    }
    (handled ? tele_->hostTrackerEventCount : tele_->hostTrackerEventIgnoredCount)->Inc(1);
  }
  storeAsyncLearnedProviders(learned);
  updateProviderAttributes(updates);
}

void providerManager::storeAsyncLearnedProviders(const std::vector<sltHostFuture>& futures) {
  std::vector<Provider> stored;
  for (const sltHostFuture& hostFuture : futures) {
    // Leaves the loop rather than the method, so that providers already persisted are still passed
    // to handleNewProviders below.
    if (isCancelled()) break;
    std::optional<slthelper::Host> host = hostFuture();
    if (!host) {
      Loggers().Logger().Warn("Future did not get host from inventory");
      continue;
    }
    // p is filled in either case, but only a new provider goes on the list to be announced; one
    // that was not new is just logged.
    auto [isNew, p] = persistHostAsProvider(*host, false);
    if (isNew) {
      stored.push_back(std::move(p));
    } else {
      Loggers().Logger().Warn("Could not persist host as provider",
                              plogger::String("potential-provider", p.String()));
    }
  }
  handleNewProviders(stored);
}

void providerManager::updateProviderAttributes(
    const std::vector<providerHostFutureTuple>& updates) {
  for (const providerHostFutureTuple& update : updates) {
    // A plain return is enough here, since each update is finished within its own iteration and
    // nothing is owed afterwards.
    if (isCancelled()) return;
    std::optional<slthelper::Host> host = update.hostFuture();
    if (!host) {
      Loggers().Logger().Warn("Future did not get host from inventory");
      continue;
    }
    // The database is written first and the view only after that succeeds. On an error the view
    // keeps its old attributes instead of running ahead of the stored ones.
    if (base::Error err = statedb_->UpdateProviderMetadata(update.provider.Dbid, host->ToJson())) {
      Loggers().Logger().Error("Failed to update provider metadata", plogger::Err(err));
      continue;
    }
    // The host is moved from here, so this has to stay behind the ToJson call above.
    providerView_->updateAttributes(update.provider.RsrcID,
                                    std::make_shared<const slthelper::Host>(std::move(*host)));
  }
}

}  // namespace peldor::ppm
