// The provider pool: lends stats-provider objects to the components that talk to providers,
// keyed by the provider's RsrcId.
//
// A caller asks for a provider with Get (or GetByObj, handing over the provider's attributes
// record) right before it needs one and receives a proxy, a light statsprovider::Interface of
// its own. Each operation called on the proxy borrows a provider object from the pool (or has
// the factory of the provider's resource type make one), runs the operation on it outside
// every lock of the pool, and gives it back; the proxy keeps no provider object between calls,
// so two calls on one proxy may run on different objects. The operation's results reach the
// caller unchanged.
//
//   auto [provider, err] = pool->Get(rid, usage::SamplingManager);
//   if (err) return err;                       // no factory for rid's type
//   auto [result, qerr] = provider->ExecuteQuery(ctx, query);
//
// Which object a call runs on:
//   - an object whose IsNetworkLayerPooled answered true when it was made (a shared object:
//     its network layer is itself a pool of connections) is lent to any number of calls at
//     once and stays stored while lent; calls on such a provider all run on the object stored
//     last;
//   - any other (an exclusive object) is lent to one call at a time; the call that finds none
//     idle has a new one made, and returned objects are lent again newest first.
//   Calls that miss the pool for one provider at the same moment each have an object made.
// After a call the object goes back to the pool unless the call failed with a foreign error
// (one without a statsprovider::StatsProviderError) or a systemic one (IsAnySystemicError):
// then the object is discarded, logged as "Discarding a provider proxy from pool", and the
// next call gets a new one. A stored object not returned for defaultIdleThreshold is dropped
// by the idle sweep, which runs every defaultGCPeriod until the context given to Start ends.
//
// Ownership: provider objects are shared between the pool and the calls that borrowed them.
// The pool never closes one: discarding or sweeping it only drops the pool's reference, and
// the object lives on while a call still runs on it. A stream opened by GetStream goes on
// after its object was returned. A provider operation that throws (a panic) discards its object
// and the exception goes on to the caller. Proxies belong to their callers and may outlive the
// pool: they keep what they borrow from alive.
//
// Admission: before lending, the pool's policy may refuse a call with
// RequestRejectedByProxyPoolError(). "two-lanes" admits every call while the pool's load (the
// objects stored plus the calls holding one) stays under 90 % of the process's open-file soft
// limit, then ever fewer, none at the limit, except those of usage::SamplingManager, which are
// always admitted; any other policy text admits everything. When the open-file limit cannot be
// read, the admission throws base::Panic: the calling task's recovery wrapper handles it.
//
// Threads: everything here (the pool, its proxies, the functions) is safe to call from any
// number of threads at once. Factories' ByObj/ByRsrcId and every provider operation run
// without a lock of the pool, on the caller's thread.
//
// Telemetry (registry names): the counters "propool:fabricated" (objects made) and
// "propool:proxy_dropped_due_to_error_count" (objects discarded after a failed call); the gauges
// of the pool started last, "propool:checked_in" (objects stored), "propool:in_use" (calls
// holding an object) and one per usage category, "propool:usage_generic",
// "propool:usage_provider_manager", "propool:usage_counter_refresher",
// "propool:usage_query_controller", "propool:usage_sampling_manager",
// "propool:usage_not_categorized".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "propool/usage/usage.h"
#include "statsprovider/erased_ptr.h"
#include "statsprovider/interface.h"

namespace peldor::propool {

// Every defaultGCPeriod the idle sweep drops the stored objects not returned for
// defaultIdleThreshold: an idle object stays between 1020 s and 1800 s.
inline constexpr base::Duration defaultGCPeriod = std::chrono::seconds(780);
inline constexpr base::Duration defaultIdleThreshold = std::chrono::seconds(1020);

// The sweep period, when the context given to Start carries it under this key (tests set it;
// the service leaves it to defaultGCPeriod).
inline constexpr base::ContextKey<base::Duration> gcPeriod{"gcPeriod"};

// "two-lanes" selects the two-lanes policy; any other text, "free-for-all" included, the
// free-for-all policy.
using PolicyType = std::string;
inline constexpr std::string_view TwoLanesPolicy = "two-lanes";
inline constexpr std::string_view FreeForAllPolicy = "free-for-all";

// A provider's attributes record as the provider manager knows it, or none (an empty holder).
using ObjSupplier = std::function<statsprovider::Attributes(const pcommon::RsrcId&)>;

// Why the pool refused a call; its error text is Type.
struct ProxyPoolError {
  std::string Type;
  const std::string& Error() const { return Type; }
};

// "Request rejected by proxy pool policy", carrying ProxyPoolError: what a call refused by the
// admission policy returns (err.Is(RequestRejectedByProxyPoolError()) tells it).
const base::Error& RequestRejectedByProxyPoolError();

class ProviderProxyPool {
 public:
  virtual ~ProviderProxyPool() = default;

  // A proxy of the provider `rid` for calls of the category `cause`. Fails only when no
  // factory serves rid's type ("There is no factory for requested resource type"); an
  // unreachable provider fails its proxy's first operation instead.
  virtual base::Result<std::shared_ptr<statsprovider::Interface>> Get(
      const pcommon::RsrcId& rid, usage::ProviderProxyUsage cause) = 0;
  // As Get; a new provider object for this proxy is made by the factory's ByObj with `obj`.
  // An empty `obj` counts as none: the object supplier's record is used, else ByRsrcId.
  virtual base::Result<std::shared_ptr<statsprovider::Interface>> GetByObj(
      const pcommon::RsrcId& rid, statsprovider::Attributes obj,
      usage::ProviderProxyUsage cause) = 0;
  // Replaces the function that gives the record of a provider whose proxy has none, when a
  // new object must be made for it. Until a supplier is registered there is no record, and
  // objects are made by the factory's ByRsrcId.
  virtual void RegisterObjSupplier(ObjSupplier supplier) = 0;
};

struct Configuration {
  // The factories, one per provider resource type; of two with one type the first serves it.
  std::vector<std::shared_ptr<statsprovider::ProxyFactory>> Factories;
  PolicyType Policy;

  // Reads the time of makings, returns and the idle sweep, and runs the sweep's ticker. Must
  // outlive the pool and every proxy it handed out.
  base::Clock* Clock = &base::SystemClock();
  // The two-lanes policy's limit, read at every decision; empty: the process's open-file soft
  // limit (util::GetOpenFileSoftLimit).
  std::function<uint64_t()> MaxResourceSupplier;
  // The two-lanes policy's load; empty: the pool's own load (stored objects plus calls
  // holding one).
  std::function<int64_t()> ResourcesInUse;
};

// Starts a pool, with its idle sweep, which ends with `ctx` (the pool itself keeps working).
// Errors: "Provided factory list must contain at least one factory", "Factory list must contain
// concrete factories" (both logged), "Error: Arguments cannot be nil, interface implementations
// cannot be nil" without a clock. Dropping the pool stops its sweep and waits for it.
base::Result<std::shared_ptr<ProviderProxyPool>> Start(const base::Context& ctx,
                                                       const Configuration& config);

// For tests: the objects a pool made by Start holds now, counted twice, by the pool's running
// count and by the lengths of its lists, which must agree.
struct StoredCounts {
  int64_t n = 0;
  int64_t listed = 0;
};
StoredCounts CountStored(const ProviderProxyPool& pool);

}  // namespace peldor::propool
