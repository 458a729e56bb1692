// The record behind Interface: its configuration, views, channels and tasks. The tasks, the
// futures and the counter listings are threads the manager owns; its destructor cancels its
// context and joins them all, so it must not run on one of them (nothing but the handles out of
// Start owns the manager).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "base/sync/semaphore.h"
#include "ppm/chandle_view.h"
#include "ppm/event_channels.h"
#include "ppm/ppm.h"
#include "ppm/provider_view.h"
#include "ppm/refreshing_counters.h"
#include "ppm/task_runner.h"
#include "ppm/telemetry.h"
#include "statsprovider/catalogue.h"
#include "util/conditional_mutex_wait.h"

namespace peldor::ppm {

// Yields the value of an inventory call, or none when it failed or took too long.
template <class T>
using future = std::function<std::optional<T>()>;
using sltHostFuture = future<slthelper::Host>;

// A known provider and the future of its current host record.
struct providerHostFutureTuple {
  Provider provider;
  sltHostFuture hostFuture;
};

// The wait for the gate, as its log lines give it.
inline int64_t wholeMillis(base::Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Releases the gate on every way out of the work that holds it, a panic included.
class gateHold {
 public:
  explicit gateHold(util::ConditionalMutexWait::ReleaseFunc release)
      : release_(std::move(release)) {}
  ~gateHold() { release_(); }
  gateHold(const gateHold&) = delete;
  gateHold& operator=(const gateHold&) = delete;

 private:
  util::ConditionalMutexWait::ReleaseFunc release_;
};

// The signal from the provider refresh to the counter refresh: it carries no value.
using providersRefreshedChan = base::Chan<std::monostate>;

// Host reads for tracker events wait this long.
inline constexpr base::Duration trackerHostReadTimeout = std::chrono::seconds(2);
// A refresh that found new providers offers the signal this long.
inline constexpr base::Duration providersRefreshedOfferTimeout = std::chrono::seconds(1);
// At most this many counter listings run at once.
inline constexpr int64_t MaxConcurrentCounterList = 500;

// What the stored counters of one listing came to.
struct catalogueChange {
  // At least one counter was stored or removed.
  bool changed = false;
  // A store failure that may pass kept a change out: the tracking serial number must stay.
  bool heldBack = false;
};

class providerManager final : public Interface {
 public:
  // `c` has passed Start's checks and carries its defaults.
  providerManager(const base::Context& ctx, const Configuration& c);
  ~providerManager() override;
  providerManager(const providerManager&) = delete;
  providerManager& operator=(const providerManager&) = delete;

  // Steps 6 to 10 of Start: telemetry, the loads, the tasks.
  void start();

  Join join() const { return join_; }
  std::shared_ptr<chandleCounterView> counterChandleView() const { return counterChandleView_; }

  std::optional<base::Chan<Event>> CreateEventChannel(std::size_t capacity) override;
  std::vector<Provider> GetAll() override;
  statsprovider::Attributes GetAttributesByRsrcID(const pcommon::RsrcId& id) override;
  std::optional<Provider> GetByDbID(dbs::DbID dbid) override;
  std::optional<Provider> GetByRsrcID(const pcommon::RsrcId& id) override;
  dbs::DbID GetDbID(const pcommon::RsrcId& id) override;
  pcommon::RsrcId GetRsrcID(dbs::DbID dbid) override;
  bool IsAvailable(const pcommon::RsrcId& id) override;
  void ProviderUnavailableHint(const pcommon::RsrcId& id) override;

 private:
  // Loads at start (manager.cc).
  void loadCounterHandles();
  void loadProviders();

  // Availability helpers: the view change, then its event once the view's lock is released.
  // Both return the availability before the call; none when the provider is absent.
  std::optional<bool> potentiallySetPotentialProviderToTemporarilyUnavailable(
      const pcommon::RsrcId& id);
  std::optional<bool> potentiallySetPotentialProviderToAvailable(const pcommon::RsrcId& id);
  void send(ProviderManagerEvent kind, const Provider& p);
  bool isCancelled() const { return ctx_.IsDone(); }

  // The periodic provider refresh (provider_refresh.cc).
  void processPeriodicProviderRefresh();
  void doProviderRefresh();
  std::pair<bool, Provider> persistHostAsProvider(const slthelper::Host& host, bool verify);
  void handleNewProviders(const std::vector<Provider>& providers);
  void handleGhosts(const std::vector<Provider>& inventory);
  int64_t deleteRemovedProvidersThenSendEvent(const std::vector<Provider>& removed);
  void signalProvidersRefreshed();

  // Futures (futures.cc).
  template <class T>
  void blockingInventoryRPC(base::Duration timeout, base::Chan<T> result,
                            const std::function<base::Result<T>(const base::Context&)>& call);
  template <class T>
  std::optional<T> openFuture(base::Duration timeout, const base::Chan<T>& result);
  template <class T>
  future<T> startFuture(base::Duration timeout, std::size_t capacity,
                        std::function<base::Result<T>(const base::Context&)> call);
  future<std::vector<slthelper::Host>> getAllHostsFuture(base::Duration timeout);
  sltHostFuture getHostFromInvFuture(base::Duration timeout, const pcommon::RsrcId& id);

  // The host tracker listener (tracker_listener.cc).
  void processHostTrackerListener();
  void handleTrackerEventBatch(const slthelper::trackerEventBatch& batch);
  void storeAsyncLearnedProviders(const std::vector<sltHostFuture>& futures);
  void updateProviderAttributes(const std::vector<providerHostFutureTuple>& updates);

  // The counter catalogue refresh (counter_refresh.cc) and one provider's listing
  // (counter_lister.cc). `firstRefreshed` closes Join::atLeastOneProviderRefreshedOK.
  void processPeriodicCounterRefresh();
  void doCounterRefresh(const std::function<void()>& firstRefreshed);
  std::vector<Provider> getRelevantProvidersForCounterRefresh();
  void startCounterListing(const Provider& p, const std::function<void()>& firstRefreshed);
  void counterLister(Provider p, const std::function<void()>& firstRefreshed);
  catalogueChange storeRegisteredCounters(const Provider& p,
                                          const std::vector<statsprovider::StatsCounter>& counters);
  catalogueChange removeUnregisteredCounters(const Provider& p,
                                             const std::vector<statsprovider::CID>& cids);
  void commitTrackingSn(Provider& p, int64_t lastUpdated,
                        const std::function<void()>& firstRefreshed);

  // The temporarily-unavailable clean-up (temp_unavailable.cc).
  void processTemporarilyUnavailable2Unavailable();
  void doTemporarilyUnavailable2Unavailable();

  void cleanShutdown();

  base::Context ctx_;
  base::CancelFunc cancel_;
  base::Clock& clock_;
  std::shared_ptr<slthelper::SLTInventoryHelper> sltInventory_;
  // Let go of when the listener ends, so that the tracker's owner can join its task.
  std::shared_ptr<slthelper::EntityTracker> hostTracker_;
  // Closed once the listener has let go of the tracker; the shutdown waits for it, so whoever
  // waits for Join::Shutdown may end the tracker next.
  base::DoneSignal listenerEnded_;
  std::shared_ptr<propool::ProviderProxyPool> providerPool_;
  const base::Duration providerPeriod_;
  const base::Duration counterPeriod_;
  const base::Duration tempUnavailable2UnavailablePeriod_;
  const base::Duration externalOpTimeout_;
  std::shared_ptr<telemetry> tele_;
  const bool ownTelemetry_;
  std::shared_ptr<eventChannels> channels_;
  Join join_;
  std::shared_ptr<providerView> providerView_;
  std::shared_ptr<dataaccess::StateDataAccessInterface> statedb_;
  util::recoverable::ActionOnPanic panicAction_;
  refreshingCounters refreshingCounters_;
  std::shared_ptr<util::ConditionalMutexWait> eventsVsProcesses_;
  std::shared_ptr<chandleCounterView> counterChandleView_;
  std::function<void()> signalProvidersRefreshFunc_;
  // Unbuffered: the counter refresh takes a signal only while it waits for one.
  providersRefreshedChan providersRefreshed_{0};
  std::shared_ptr<const gaugeReaders> gauges_;

  // A slot is taken before a counter listing starts and given back when it ends.
  base::Semaphore concurrentCounterListSemaphore_{MaxConcurrentCounterList};

  // Declared last: joined first, while everything they use still exists.
  taskRunner futures_;
  taskRunner counterListings_;
  std::vector<std::jthread> tasks_;
};

}  // namespace peldor::ppm
