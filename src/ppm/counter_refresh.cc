// The periodic counter catalogue refresh: every counter period, and at once when a provider
// refresh found new providers, each provider that is due has its catalogue listed, at most
// MaxConcurrentCounterList at a time. A cycle only starts the listings: it returns as soon as the
// last one has started, and the next period runs from there.
#include <utility>

#include "base/gofmt/duration.h"
#include "base/json/parse.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "ppm/logger.h"
#include "ppm/manager.h"
#include "util/process_random.h"

namespace peldor::ppm {
namespace {

// A uniform shuffle, so that no provider is always listed last.
void shuffle(std::vector<Provider>& providers) {
  util::Random& random = util::ProcessRandom();
  for (std::size_t i = providers.size(); i > 1; --i) {
    const auto j = static_cast<std::size_t>(random.Int63n(static_cast<int64_t>(i)));
    std::swap(providers[i - 1], providers[j]);
  }
}

// Gives back what a listing holds on every way out of it, a panic included.
class listingHold {
 public:
  listingHold(refreshingCounters& refreshing, base::Semaphore& slots, pcommon::RsrcId id)
      : refreshing_(refreshing), slots_(slots), id_(std::move(id)) {}
  ~listingHold() {
    refreshing_.unset(id_);
    slots_.Release();
  }
  listingHold(const listingHold&) = delete;
  listingHold& operator=(const listingHold&) = delete;

 private:
  refreshingCounters& refreshing_;
  base::Semaphore& slots_;
  const pcommon::RsrcId id_;
};

}  // namespace

void providerManager::processPeriodicCounterRefresh() {
  Loggers().Logger().Info("Starting periodic counter refreshes",
                          plogger::String("period", base::gofmt::FormatDuration(counterPeriod_)));
  const std::function<void()> firstRefreshed = [signal = join_.atLeastOneProviderRefreshedOK] {
    signal.Close();
  };
  auto cycle = util::recoverable::Func([&] { doCounterRefresh(firstRefreshed); }, panicAction_);
  while (!isCancelled()) {
    base::Timer period(counterPeriod_, clock_);
    base::Select wait;
    const int kSignalled = wait.Recv(providersRefreshed_);
    wait.Recv(period.C());
    const base::SelectResult r = wait.Wait(ctx_);
    if (r.Ended()) {
      Loggers().Logger().Info("Received cancellation",
                              plogger::String("sub-component", "periodic-counter-refresh"));
      break;
    }
    if (r.index == kSignalled) Loggers().Logger().Info("Woken up by provider refresher");
    cycle();
  }
  Loggers().Logger().Info("Periodic counter refresh cancelled");
}

void providerManager::doCounterRefresh(const std::function<void()>& firstRefreshed) {
  tele_->counterRefreshCount->Inc(1);
  std::vector<Provider> relevant = getRelevantProvidersForCounterRefresh();
  if (relevant.empty()) {
    Loggers().Logger().Info("No relevant providers to counter-refresh this cycle.");
    return;
  }
  Loggers().Logger().Info("Received list of relevant providers to counter refresh.",
                          plogger::Int("length", static_cast<int64_t>(relevant.size())));
  for (const Provider& p : relevant) {
    if (isCancelled()) return;
    if (concurrentCounterListSemaphore_.Acquire(ctx_)) return;
    // Slots come free when listings end, and cancellation ends them all: start no more then.
    if (isCancelled()) {
      concurrentCounterListSemaphore_.Release();
      return;
    }
    refreshingCounters_.set(p.RsrcID);
    startCounterListing(p, firstRefreshed);
  }
}

std::vector<Provider> providerManager::getRelevantProvidersForCounterRefresh() {
  const base::Time dueBefore = clock_.Now() - counterPeriod_;
  // The view's read lock is held while the refreshing set is asked: view first, set second.
  std::vector<Provider> relevant = providerView_->filter([&](const Provider& p) {
    const bool listedLately =
        p.lastCounterRefresh != base::Time{} && !(p.lastCounterRefresh < dueBefore);
    return p.becameTemporarilyUnavailableAt == base::Time{} && !listedLately &&
           !refreshingCounters_.is(p.RsrcID);
  });
  shuffle(relevant);
  return relevant;
}

// The caller has taken the provider's slot and refreshing mark; the listing gives both back.
void providerManager::startCounterListing(const Provider& p,
                                          const std::function<void()>& firstRefreshed) {
  counterListings_.run([this, p, firstRefreshed] {
    listingHold hold(refreshingCounters_, concurrentCounterListSemaphore_, p.RsrcID);
    util::recoverable::Func([&] { counterLister(p, firstRefreshed); }, panicAction_)();
    // The listing thread may wait a whole period for the next one: what it kept for parsing a
    // catalogue is given back now rather than held by each of up to 500 idle threads.
    base::json::ReleaseThreadScratch();
  });
}

}  // namespace peldor::ppm
