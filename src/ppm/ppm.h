// The provider manager: knows the stats providers of the estate. Every hypervisor host of the
// inventory is a provider {"HOST", host id, "moid"}; the manager keeps each one in an in-memory
// view and in the state store, tracks whether it is available or temporarily unavailable, and
// announces every change as an Event on the event channels other components create.
//
// Three tasks keep the set of providers in step with the inventory: the periodic provider refresh
// (which also ends the manager once its context is cancelled), the host tracker listener and the
// clean-up of providers that stayed temporarily unavailable for more than 600 seconds. A fourth
// copies each provider's counter catalogue into the state store: every counter period, and at
// once after a provider refresh that found new providers, each available provider not listed
// with a change within the period is asked for its changes since its tracking serial number,
// at most 500 listings at a time. A listing that changed the stored catalogue is announced with
// ProviderGenericCounter.
//
// Threads: every method of Interface and CounterMetadata may be called from any thread; results
// are copies, so callers need no lock. Senders never wait on a listener: an event a full event
// channel cannot take waits until the listener has made room, where a provider's later event
// takes the place of one still waiting for it (event_backlog.h), so a listener that falls behind
// still learns every provider's latest change. The manager runs until its context ends;
// Join::Shutdown closes once it has shut down. Its tasks are its own and are joined before it
// goes.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/column_types.h"
#include "pcommon/rsrc_id.h"
#include "propool/propool.h"
#include "slthelper/host.h"
#include "slthelper/slthelper.h"
#include "statsprovider/erased_ptr.h"
#include "statsprovider/text_types.h"
#include "util/recoverable/recoverable.h"

namespace peldor::ppm {

// One provider as the manager knows it. A plain value; copies share the host record.
struct Provider {
  // The provider's row id in the state store.
  dbs::DbID Dbid = 0;
  // {"HOST", host id value, "moid"}.
  pcommon::RsrcId RsrcID;
  // The LastUpdated value of the last counter listing that changed the catalogue; 0 for a new
  // provider.
  int64_t trackingSn = 0;
  // When that listing ended; zero when none.
  base::Time lastCounterRefresh{};
  // When the provider became temporarily unavailable; zero while it is available.
  base::Time becameTemporarilyUnavailableAt{};
  // The provider's host record (slthelper::Host), read-only.
  statsprovider::Attributes attributes;

  // The whole record, field names and values, for log lines.
  std::string String() const;
  bool IsSLTHost() const;
  // An independent copy of the host record, or none when the record holds no host.
  std::optional<slthelper::Host> AsSLTHost() const;
};

enum ProviderManagerEvent : int {
  // A provider was stored and added to the view.
  ProviderNew = 0,
  // Never sent.
  ProviderNewUnavailable = 1,
  // An available provider became temporarily unavailable.
  ProviderTemporarilyUnavailable = 2,
  // A temporarily unavailable provider became available again.
  ProviderAvailable = 3,
  // A provider was removed from the view and its row deleted.
  ProviderRemoved = 4,
  // A counter listing changed the provider's stored counter catalogue.
  ProviderGenericCounter = 5,
};

// What the event channels carry: one change of one provider. A plain value.
class Event {
 public:
  Event() = default;
  Event(ProviderManagerEvent theType, pcommon::RsrcId rsrcid)
      : theType_(theType), rsrcid_(std::move(rsrcid)) {}

  // Always empty.
  std::any Metadata() const { return {}; }
  const pcommon::RsrcId& RsrcID() const { return rsrcid_; }
  ProviderManagerEvent Type() const { return theType_; }

 private:
  ProviderManagerEvent theType_ = ProviderNew;
  pcommon::RsrcId rsrcid_;
};

class Interface {
 public:
  virtual ~Interface() = default;
  // A new channel of `capacity` events that receives every event from now on; none once the
  // manager's context is cancelled. The manager closes it when it shuts down.
  virtual std::optional<base::Chan<Event>> CreateEventChannel(std::size_t capacity) = 0;
  // Every provider of the view, in no particular order.
  virtual std::vector<Provider> GetAll() = 0;
  // An independent copy of the provider's host record; none when the provider is absent.
  virtual statsprovider::Attributes GetAttributesByRsrcID(const pcommon::RsrcId& id) = 0;
  virtual std::optional<Provider> GetByDbID(dbs::DbID dbid) = 0;
  virtual std::optional<Provider> GetByRsrcID(const pcommon::RsrcId& id) = 0;
  // The provider's row id; 0 when absent.
  virtual dbs::DbID GetDbID(const pcommon::RsrcId& id) = 0;
  // The provider's resource id; empty when absent.
  virtual pcommon::RsrcId GetRsrcID(dbs::DbID dbid) = 0;
  // In the view and not temporarily unavailable.
  virtual bool IsAvailable(const pcommon::RsrcId& id) = 0;
  // Evidence from a caller that the provider failed: marks it temporarily unavailable.
  virtual void ProviderUnavailableHint(const pcommon::RsrcId& id) = 0;
};

// What a counter handle (the row id of a counter-metadata edition) stands for.
struct CidMidFromChandle {
  statsprovider::CID cid;
  int64_t mid = -1;
  bool found = false;
};

// The view of the counter handles the stats controller resolves its results with.
class CounterMetadata {
 public:
  virtual ~CounterMetadata() = default;
  // The counter id and metadata id of `chandle`; an empty id, -1 and false when unknown.
  virtual CidMidFromChandle GetCidMidFromChandle(int64_t chandle) = 0;
};

// Milestones of the manager, each closed once.
struct Join {
  // The manager has shut down: its event channels are closed.
  base::DoneSignal Shutdown;
  // The periodic provider refresh task has started, just before its first refresh.
  base::DoneSignal periodicProviderRefreshingStarted;
  // A counter listing has first changed the stored catalogue and saved the provider's tracking
  // serial number.
  base::DoneSignal atLeastOneProviderRefreshedOK;
  // The host tracker listener has claimed the tracker's channel and switched its filter on.
  base::DoneSignal hostTrackerListenerInPlace;
};

// The manager's metrics; only the package makes one (its tests through it).
class telemetry;

struct Configuration {
  std::shared_ptr<slthelper::SLTInventoryHelper> Inventory{};
  std::shared_ptr<slthelper::EntityTracker> HostTracker{};
  std::shared_ptr<propool::ProviderProxyPool> ProviderPool{};
  // Zero selects the defaults: 660 s, 780 s, 60 s and 180 s. Both periods must lie between
  // 10 s and 3600 s; the time-out must be positive.
  base::Duration ProviderPeriod{};
  base::Duration CounterPeriod{};
  base::Duration TempUnavailable2UnavailablePeriod{};
  base::Duration ExternalOpTimeout{};
  std::shared_ptr<dataaccess::StateDataAccessInterface> Statedb{};
  util::recoverable::ActionOnPanic ConfigActionOnPanic{};
  // Absent: Start creates the "ppm.*" metrics.
  std::shared_ptr<telemetry> tele{};
  // Called after a provider refresh that found new providers.
  std::function<void()> SignalProvidersRefreshFunc{};
  // Times every period, time-out and the 600 s cut-off; must outlive the manager.
  base::Clock* Clock = &base::SystemClock();
};

inline constexpr base::Duration DefaultProviderPeriod = std::chrono::seconds(660);
inline constexpr base::Duration DefaultCounterPeriod = std::chrono::seconds(780);
inline constexpr base::Duration DefaultTempUnavailable2UnavailablePeriod = std::chrono::seconds(60);
inline constexpr base::Duration DefaultExternalOpTimeout = std::chrono::seconds(180);

struct Handles {
  std::shared_ptr<Interface> manager;
  std::shared_ptr<CounterMetadata> counterMetadata;
  Join join;
};

// Loads the stored counter handles and providers (every provider enters as available), starts
// the tasks and returns. Throws base::Panic "Error: Arguments cannot be nil, interface
// implementations cannot be nil" on an absent member (the clock included), "Period time is out
// of acceptable bounds" and "Timing out to an external blocking operation must be positive
// integer" on bad durations. A failed load goes to the action on panic.
Handles Start(const base::Context& ctx, const Configuration& config);

}  // namespace peldor::ppm
