// The periodic provider refresh: reads every host of the inventory, stores the new ones as
// providers, marks the known ones available or temporarily unavailable, removes those the
// inventory no longer lists, and wakes the counter refresh when it found new providers. It holds
// the gate for its whole run, the inventory read included. When the context ends it shuts the
// manager down.
#include <string>
#include <utility>

#include "base/gofmt/duration.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "ppm/logger.h"
#include "ppm/manager.h"

namespace peldor::ppm {
namespace {

// Storing a host and checking for ghosts both build the id here, so a host listed again matches
// the record it was stored under.
pcommon::RsrcId hostProviderId(const slthelper::Host& host) {
  return {pcommon::RsrcTypeHost, host.IdValue, "moid"};
}

}  // namespace

void providerManager::processPeriodicProviderRefresh() {
  Loggers().Logger().Info("Starting periodic provider refreshes",
                          plogger::String("period", base::gofmt::FormatDuration(providerPeriod_)));
  tele_->setPeriodicProviderRefreshStarted(clock_.Now());
  // Closed before the first refresh, so whoever waits on it learns that the refresher runs, not
  // that providers are already there.
  join_.periodicProviderRefreshingStarted.Close();
  auto refresh = util::recoverable::Func([this] { doProviderRefresh(); }, panicAction_);
  refresh();
  while (!isCancelled()) {
    // The period starts when the previous refresh has ended, so a slow refresh delays the next one
    // and two never overlap in this loop. A false result means the context ended during the sleep.
    if (!base::Sleep(ctx_, providerPeriod_, clock_)) {
      Loggers().Logger().Info("Received cancellation",
                              plogger::String("sub-component", "periodic-provider-refresh"));
      break;
    }
    refresh();
  }
  Loggers().Logger().Info("Periodic provider refreshes cancellation");
  tele_->setPeriodicProviderRefreshCancelled(clock_.Now());
  // Shutdown waits for the listener to end first, so cleanShutdown does not run beside it.
  listenerEnded_.Wait();
  cleanShutdown();
}

void providerManager::doProviderRefresh() {
  auto [release, waited] = eventsVsProcesses_->WaitUntilAvailable();
  // Ties the gate to this scope, so the early return for a missing host list gives it back too.
  gateHold hold(std::move(release));
  Loggers().Logger().Info("Refreshing providers",
                          plogger::Int("extra-wait-ms", wholeMillis(waited)));
  tele_->providerRefreshCount->Inc(1);

  std::optional<std::vector<slthelper::Host>> hosts = getAllHostsFuture(externalOpTimeout_)();
  Loggers().Logger().Info(
      "Returned from reading all hosts from sltInventory",
      plogger::Int("number-hosts", hosts ? static_cast<int64_t>(hosts->size()) : 0));
  // No list is not the same as an empty list. Without one nothing changes, whereas an empty list
  // goes on to the ghost check and removes every provider.
  if (!hosts) return;
  if (hosts->empty()) tele_->noHostsReplyCount->Inc(1);
  if (Loggers().Logger().Enabled(plogger::Level::Debug)) {
    std::string ids;
    for (const slthelper::Host& host : *hosts) ids += host.IdValue + " ";
    Loggers().Logger().Debug("Listing of idValues for hosts read from inventory",
                             plogger::String("all-id-values", ids));
  }

  std::vector<Provider> currentInventory;
  std::vector<Provider> newProviders;
  // Stays true only if the loop saw the whole list, which the ghost check depends on.
  bool visitedAll = true;
  for (const slthelper::Host& host : *hosts) {
    if (isCancelled()) {
      Loggers().Logger().Debug("Cancelled while refreshing providers");
      visitedAll = false;
      break;
    }
    Provider listed;
    listed.RsrcID = hostProviderId(host);
    // Recorded before the availability branch, so a host that is only temporarily unavailable
    // still counts as listed and is not removed as a ghost.
    currentInventory.push_back(listed);
    if (host.WasTemporarilyUnavailableAtQueryTime()) {
      // No value means the provider is unknown. Such a host is not stored until a later refresh
      // finds it available.
      if (!potentiallySetPotentialProviderToTemporarilyUnavailable(listed.RsrcID).has_value()) {
        Loggers().Logger().Info(
            "Ignoring previously unknown Provider because it is currently Temporarily Unavailable",
            plogger::String("potential-rsrcid", listed.RsrcID.String()));
      }
      continue;
    }
    // A host is "not new" when the view already has it, but also when its row could not be
    // inserted; neither kind may enter newProviders.
    auto [isNew, p] = persistHostAsProvider(host, true);
    if (isNew) {
      newProviders.push_back(std::move(p));
    } else {
      potentiallySetPotentialProviderToAvailable(listed.RsrcID);
    }
  }

  // Runs even after a cancelled loop, because these providers already have rows and the view would
  // otherwise lack them.
  handleNewProviders(newProviders);
  // After a cancelled loop the hosts not yet visited are missing from currentInventory and would
  // be deleted as ghosts. With h1 stored and the loop stopped early, h1 may simply not have been
  // reached.
  if (visitedAll) handleGhosts(currentInventory);
  Loggers().Logger().Info("Done provider refreshing");
  // Comes last, so the counter refresh is woken when the view already holds the new providers.
  if (!newProviders.empty()) signalProvidersRefreshed();
}

// Builds the provider from the host and inserts its row, but leaves the view to
// handleNewProviders. With `verify` a member of the view is returned as not new, without a
// database call. Dbid is set only when the first result is true.
std::pair<bool, Provider> providerManager::persistHostAsProvider(const slthelper::Host& host,
                                                                 bool verify) {
  Provider p;
  p.RsrcID = hostProviderId(host);
  p.attributes = std::make_shared<const slthelper::Host>(host);
  if (verify && providerView_->isMember(p.RsrcID)) return {false, p};

  dbs::Provider row;
  row.RsrcId = p.RsrcID;
  row.SourceDirectory = "{}";
  row.Metadata = host.ToJson();
  if (base::Error err = statedb_->InsertProvider(row)) {
    Loggers().Logger().Error("Unexpected problem persisting provider. Will ignore.",
                             plogger::Err(err), plogger::String("ignored-provider", p.String()));
    tele_->persistenceErrorCount->Inc(1);
    return {false, p};
  }
  tele_->newProviderCount->Inc(1);
  // The insert fills in the id of `row`, so it can be read only after the insert succeeded.
  p.Dbid = row.Id;
  return {true, p};
}

// The view is filled before the first event goes out, so a receiver that looks up the provider
// finds it.
void providerManager::handleNewProviders(const std::vector<Provider>& providers) {
  providerView_->addList(providers);
  for (const Provider& p : providers) send(ProviderNew, p);
}

// Removes from the view first and then from the database. The two counters are separate because
// the number of rows deleted can differ from the number of records removed.
void providerManager::handleGhosts(const std::vector<Provider>& inventory) {
  std::vector<Provider> removed = providerView_->removeIfNotInList(inventory);
  if (removed.empty()) return;
  tele_->ghostsRemovedViewCount->Inc(static_cast<double>(removed.size()));
  const int64_t deleted = deleteRemovedProvidersThenSendEvent(removed);
  tele_->ghostsRemovedDbsCount->Inc(static_cast<double>(deleted));
}

int64_t providerManager::deleteRemovedProvidersThenSendEvent(const std::vector<Provider>& removed) {
  std::vector<dbs::DbID> ids;
  ids.reserve(removed.size());
  for (const Provider& p : removed) ids.push_back(p.Dbid);
  auto [deleted, err] = statedb_->DeleteProviders(ids);
  if (err) {
    Loggers().Logger().Error("Problem deleting providers from database", plogger::Err(err));
  } else {
    Loggers().Logger().Info("Removed providers from dbs", plogger::Int("total", deleted));
  }
  // The events do not depend on the deletion's result, since the providers have already left the
  // view.
  for (const Provider& p : removed) send(ProviderRemoved, p);
  return deleted;
}

// Offers one signal and waits until it is taken, the timer fires or the context ends. The refresh
// still holds the gate meanwhile, so the timer bounds how long an absent counter refresher can
// keep it.
void providerManager::signalProvidersRefreshed() {
  signalProvidersRefreshFunc_();
  base::Timer giveUp(providersRefreshedOfferTimeout, clock_);
  base::Select offer;
  const int kTaken = offer.Send(providersRefreshed_, std::monostate{});
  offer.Recv(giveUp.C());
  const base::SelectResult r = offer.Wait(ctx_);
  if (r.index == kTaken && r.ok) {
    Loggers().Logger().Info("Signaled to counter refresher");
  } else {
    Loggers().Logger().Warn("Counter refresher did not receive counter refresh signal");
  }
}

}  // namespace peldor::ppm
