// The provider manager: derives the providers from the inventory, tracks their availability and
// refreshes their counters. Until the component lands this is an inert stand-in: it logs that it
// started, keeps no state and ends with its context.
#pragma once

#include <functional>
#include <memory>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "dataaccess/dataaccess.h"
#include "propool/propool.h"
#include "slthelper/slthelper.h"
#include "statsprovider/erased_ptr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::ppm {

class Interface {
 public:
  virtual ~Interface() = default;
  // The attributes of the provider of `id`, or none.
  virtual statsprovider::Attributes GetAttributesByRsrcID(const pcommon::RsrcId& id) = 0;
};

// The view of the counter metadata that the stats controller resolves counter handles with.
class CounterMetadata {
 public:
  virtual ~CounterMetadata() = default;
};

struct Join {
  base::DoneSignal Shutdown;
  base::DoneSignal ProvidersReady;
  base::DoneSignal CountersReady;
  base::DoneSignal TrackerReady;
};

struct Configuration {
  std::shared_ptr<slthelper::SLTInventoryHelper> Inventory{};
  std::shared_ptr<slthelper::EntityTracker> HostTracker{};
  std::shared_ptr<propool::ProviderProxyPool> ProviderPool{};
  // Zero selects the defaults: provider 660 s, counter 780 s, 60 s, external operation 180 s.
  base::Duration ProviderPeriod{};
  base::Duration CounterPeriod{};
  base::Duration TempUnavailable2UnavailablePeriod{};
  base::Duration ExternalOpTimeout{};
  std::shared_ptr<dataaccess::StateDataAccessInterface> Statedb{};
  util::recoverable::ActionOnPanic ConfigActionOnPanic{};
  std::function<void()> SignalProvidersRefreshFunc{};
};

struct Handles {
  std::shared_ptr<Interface> manager;
  std::shared_ptr<CounterMetadata> counterMetadata;
  Join join;
};

// Throws base::Panic "Error: Arguments cannot be nil, interface implementations cannot be nil"
// on an absent member.
Handles Start(const base::Context& ctx, const Configuration& config);

}  // namespace peldor::ppm
