/*
 * Builds the provider manager from a checked configuration, fills its views from the state store
 * and then starts the tasks. Start validates first, constructs second and loads third, so the
 * tasks begin with both load steps behind them. Lookups read the shared provider view and hand out
 * values. Availability changes go through that same view, and only a real transition is passed on
 * to the event channels. Shutdown runs the other way: cancellation first, then the channels, then
 * the Join signal.
 */
#include "ppm/manager.h"

#include <utility>

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "ppm/logger.h"
#include "util/nil_value.h"

namespace peldor::ppm {
namespace {

// Both bounds are inclusive: exactly 10 s or 3600 s passes, 9 s is refused.
constexpr base::Duration minPeriod = std::chrono::seconds(10);
constexpr base::Duration maxPeriod = std::chrono::seconds(3600);

// Only zero counts as unset. A negative duration comes back unchanged, for the later checks to
// refuse.
base::Duration orDefault(base::Duration d, base::Duration fallback) {
  return d == base::Duration::zero() ? fallback : d;
}

bool outOfBounds(base::Duration d) { return d < minPeriod || d > maxPeriod; }

// Start's checks, in order, and the defaults.
Configuration checked(Configuration c) {
  // This comes before all else because the constructor dereferences the clock pointer.
  if (util::IsAnyNilValue(c.Inventory, c.HostTracker, c.ProviderPool, c.Statedb,
                          c.ConfigActionOnPanic, c.SignalProvidersRefreshFunc, c.Clock)) {
    const base::Error& err = util::recoverable::NilArgumentsError();
    Loggers().Logger().Error(err.Text());
    throw base::Panic(err);
  }
  // Defaults go in before the bounds check: an unset provider period becomes 660 s and passes,
  // whereas a raw zero would fall below 10 s and be refused.
  c.ProviderPeriod = orDefault(c.ProviderPeriod, DefaultProviderPeriod);
  c.CounterPeriod = orDefault(c.CounterPeriod, DefaultCounterPeriod);
  // Start-up never sets a negative one; it would make the clean-up spin.
  if (c.TempUnavailable2UnavailablePeriod <= base::Duration::zero()) {
    c.TempUnavailable2UnavailablePeriod = DefaultTempUnavailable2UnavailablePeriod;
  }
  c.ExternalOpTimeout = orDefault(c.ExternalOpTimeout, DefaultExternalOpTimeout);
  if (outOfBounds(c.ProviderPeriod) || outOfBounds(c.CounterPeriod)) {
    Loggers().Logger().Error("Period time is out of acceptable bounds");
    throw base::Panic(std::string("Period time is out of acceptable bounds"));
  }
  // Zero has already become 180 s here, so only a negative time-out reaches the throw.
  if (c.ExternalOpTimeout <= base::Duration::zero()) {
    throw base::Panic(
        std::string("Timing out to an external blocking operation must be positive integer"));
  }
  return c;
}

// The returned consumer shares ownership of the counter, so the counter lives as long as the
// consumer does.
std::shared_ptr<util::ConsumerInt64> countInto(std::shared_ptr<introspect::Counter> counter) {
  return std::make_shared<util::ConsumerFuncInt64>(
      [counter = std::move(counter)](int64_t n) { counter->Inc(static_cast<double>(n)); });
}

}  // namespace

providerManager::providerManager(const base::Context& ctx, const Configuration& c)
    : clock_(*c.Clock),
      sltInventory_(c.Inventory),
      hostTracker_(c.HostTracker),
      providerPool_(c.ProviderPool),
      providerPeriod_(c.ProviderPeriod),
      counterPeriod_(c.CounterPeriod),
      tempUnavailable2UnavailablePeriod_(c.TempUnavailable2UnavailablePeriod),
      externalOpTimeout_(c.ExternalOpTimeout),
      tele_(c.tele ? c.tele : std::make_shared<telemetry>()),
      ownTelemetry_(!c.tele),
      channels_(std::make_shared<eventChannels>(createEvent)),
      providerView_(std::make_shared<providerView>(clock_)),
      statedb_(c.Statedb),
      panicAction_(c.ConfigActionOnPanic),
      eventsVsProcesses_(util::NewConditionalMutexWait(util::NoopCriticalFunc)),
      counterChandleView_(std::make_shared<chandleCounterView>()),
      signalProvidersRefreshFunc_(c.SignalProvidersRefreshFunc) {
  // The manager gets a cancellable context of its own, derived from the caller's: it ends with the
  // caller's, and the destructor can end it without cancelling the caller's.
  std::tie(ctx_, cancel_) = base::WithCancel(ctx);
}

providerManager::~providerManager() {
  // Cancel must precede the joins, since the tasks run until the context ends and a join would
  // otherwise wait on them.
  cancel_();
  for (std::jthread& t : tasks_) t.join();
}

void providerManager::start() {
  if (ownTelemetry_) {
    auto readers = std::make_shared<gaugeReaders>();
    // The gauge readers capture the view and the channels, not the manager, so reading a gauge
    // never touches a destroyed manager.
    readers->providerCacheSize = [view = providerView_] {
      return static_cast<double>(view->size());
    };
    readers->openEventChannels = [channels = channels_] {
      return static_cast<double>(channels->numOpenChannels());
    };
    gauges_ = readers;
    publishGauges(gauges_);
    channels_->setCountConsumers(countInto(tele_->eventsSentCount),
                                 countInto(tele_->eventsDroppedCount));
  }
  // Func only wraps the load; the trailing call runs it on this thread. Both loads therefore end
  // before a task exists that could see a half-filled view.
  util::recoverable::Func([this] { loadCounterHandles(); }, panicAction_)();
  util::recoverable::Func([this] { loadProviders(); }, panicAction_)();
  tasks_.emplace_back([this] { processPeriodicProviderRefresh(); });
  tasks_.emplace_back([this] { processPeriodicCounterRefresh(); });
  tasks_.emplace_back([this] { processHostTrackerListener(); });
  tasks_.emplace_back([this] { processTemporarilyUnavailable2Unavailable(); });
}

void providerManager::loadCounterHandles() {
  auto [handles, err] = statedb_->SelectCidMids("", "", {});
  if (err) throw base::Panic(err);
  counterChandleView_->addAll(&handles);
}

void providerManager::loadProviders() {
  auto [rows, err] = statedb_->GetProviders();
  if (err) throw base::Panic(err);
  // An empty store is no error: the loop below adds nothing and the manager starts with an empty
  // view.
  if (rows.empty()) {
    Loggers().Logger().Info("This seems to be a pristine Peldor. No providers in statedb.");
  }
  for (const dbs::Provider& row : rows) {
    auto [host, parseErr] = slthelper::Json2Host(row.Metadata);
    // One unreadable record ends the whole load. Rows before it are already in the view, rows
    // after it are not added.
    if (parseErr) throw base::Panic(parseErr);
    Provider p;
    p.Dbid = row.Id;
    p.RsrcID = row.RsrcId;
    // Restoring the serial number lets the next counter listing ask only for later changes. The
    // two time fields keep their zero values, which mark the provider as available and not yet
    // listed in this run.
    p.trackingSn = row.TrackingSn;
    p.attributes = std::make_shared<const slthelper::Host>(std::move(*host));
    providerView_->add(p);
  }
}

std::optional<base::Chan<Event>> providerManager::CreateEventChannel(std::size_t capacity) {
  return channels_->create(ctx_, capacity);
}

std::vector<Provider> providerManager::GetAll() {
  return providerView_->filter([](const Provider&) { return true; });
}

statsprovider::Attributes providerManager::GetAttributesByRsrcID(const pcommon::RsrcId& id) {
  std::optional<Provider> p = providerView_->get(id);
  if (!p) return nullptr;
  // AsSLTHost yields a copy, which moves into a new record, so the caller shares nothing with the
  // view. An absent provider and a record that is no host both give null.
  std::optional<slthelper::Host> host = p->AsSLTHost();
  if (!host) return nullptr;
  return std::make_shared<const slthelper::Host>(std::move(*host));
}

std::optional<Provider> providerManager::GetByDbID(dbs::DbID dbid) {
  return providerView_->getByDbID(dbid);
}

std::optional<Provider> providerManager::GetByRsrcID(const pcommon::RsrcId& id) {
  return providerView_->get(id);
}

dbs::DbID providerManager::GetDbID(const pcommon::RsrcId& id) {
  std::optional<Provider> p = providerView_->get(id);
  return p ? p->Dbid : 0;
}

pcommon::RsrcId providerManager::GetRsrcID(dbs::DbID dbid) {
  std::optional<Provider> p = providerView_->getByDbID(dbid);
  return p ? p->RsrcID : pcommon::RsrcId{};
}

bool providerManager::IsAvailable(const pcommon::RsrcId& id) {
  return providerView_->isAvailable(id);
}

void providerManager::ProviderUnavailableHint(const pcommon::RsrcId& id) {
  Loggers().Logger().Debug("Received hint that a provider may be unavailable",
                           plogger::String("provider-id", id.String()));
  // The earlier availability is ignored here: a hint about an unknown or already unavailable
  // provider leaves only the log line.
  potentiallySetPotentialProviderToTemporarilyUnavailable(id);
}

std::optional<bool> providerManager::potentiallySetPotentialProviderToTemporarilyUnavailable(
    const pcommon::RsrcId& id) {
  availabilityChange change = providerView_->setIsAvailable(false, id);
  // Only the step from available to unavailable is announced. With two hints in a row, the first
  // finds true and sends one event, the second finds false and sends none. An absent provider
  // yields an empty optional, which does not equal true.
  if (change.before == true) send(ProviderTemporarilyUnavailable, change.after);
  return change.before;
}

std::optional<bool> providerManager::potentiallySetPotentialProviderToAvailable(
    const pcommon::RsrcId& id) {
  availabilityChange change = providerView_->setIsAvailable(true, id);
  // The comparison with false must stay explicit: an empty optional differs from false, so an
  // absent provider sends nothing, while a plain negation would treat it as unavailable.
  if (change.before == false) send(ProviderAvailable, change.after);
  return change.before;
}

void providerManager::send(ProviderManagerEvent kind, const Provider& p) {
  channels_->send(ctx_, kind, p);
}

void providerManager::cleanShutdown() {
  Loggers().Logger().Info("Shutting down");
  Loggers().Logger().Info("Closing channels");
  // The check precedes every closing step, so a premature call throws with the channels still
  // open.
  if (!isCancelled()) {
    const std::string mistake =
        "A developer made a mistake. cleanShutdown must not be called if cancellation has not "
        "been sent to the provider manager.";
    Loggers().Logger().Error(mistake);
    throw base::Panic(mistake);
  }
  channels_->close();
  tele_->setShutdown(clock_.Now());
  // Closed last, because whoever waits on it may rely on the channels being closed and the
  // shutdown time recorded.
  join_.Shutdown.Close();
}

Handles Start(const base::Context& ctx, const Configuration& config) {
  auto manager = std::make_shared<providerManager>(ctx, checked(config));
  manager->start();
  // The counter view is an object of its own, so its handle does not keep the manager alive.
  return {manager, manager->counterChandleView(), manager->join()};
}

}  // namespace peldor::ppm
