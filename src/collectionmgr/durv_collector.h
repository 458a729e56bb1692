// The DURV collector: the type collector of the acquisition specs whose first-class resource is
// of type "DURV", the storage service's metrics. While at least one such spec wants it, it runs
// two tasks: discovery (durv_discovery.h), which keeps the endpoint table and the schedule, and
// collection, which every second queries each endpoint due in that second through the provider
// pool and posts the provider's execute result, as JSON text, to the stream manager under the
// provider id that discovery reported. It keeps the ids of the specs that want it: NEW and
// MODIFIED add one and start the tasks unless they run; DELETED, EXPIRED and EDeletedFCR (the
// spec's first-class resource moved elsewhere) remove one and stop the tasks when none is left.
// The endpoint table and the schedule outlive a stop, so unchanged endpoints keep their offsets.
//
// Threads: the collection manager's listener calls the operations, which hold the collector's
// lock; a stop cancels the two tasks and waits for them (prompt: every wait and the discovery
// request end with the task's context). Every due endpoint query starts at once, on a thread of
// its own while it runs (an elastic executor the collector owns), however many are running, so
// a slow endpoint delays only its own collections; a thread the system refuses is logged at error
// level. A stop does not wait for the queries (each is bounded by its 10-second time-out);
// destroying the collector does.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "collectionmgr/collectionmgr.h"
#include "collectionmgr/collector_types.h"
#include "collectionmgr/durv_discovery.h"
#include "collectionmgr/durv_endpoint_table.h"
#include "propool/propool.h"
#include "slthelper/slthelper.h"
#include "sltservices/sltsa.h"
#include "streammgr/streammgr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// The collection intervals, in the order each second's keys are taken; an endpoint with any
// other interval is never collected.
inline constexpr std::array<int64_t, 5> collectionIntervals = {15, 30, 60, 120, 200};
inline constexpr base::Duration tickerInterval = std::chrono::seconds(1);
inline constexpr base::Duration executeQueryTimeout = std::chrono::seconds(10);
// The path of the discovery service on the management server.
inline constexpr std::string_view durvDiscoveryPath = "durv/metrics/serviceDiscovery";

struct durvDataCollectorConfig {
  std::shared_ptr<propool::ProviderProxyPool> providerPool;
  // Gives the management-server session cookie of each discovery.
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  std::shared_ptr<streammgr::StreamDataHandler> streamDataHandler;
  // The collection manager's context: the tasks' contexts and the queries' derive from it.
  base::Context ctx;
  util::recoverable::ActionOnPanic actionOnPanic;
  // Seconds between discoveries; 0 means defaultDiscoveryIntervalInSecs.
  int64_t discoveryIntervalInSecs = 0;
  // Host and port of the discovery service; none lets no collection start.
  std::shared_ptr<const sltservices::SltSa> sltsa;
  // The run-time environment: a blank one reaches every endpoint on the local host.
  std::string runtimeEnv;
  // PEM authorities trusted for the discovery service; empty means the system's.
  std::string discoveryRootCAs;
  base::Duration discoveryRequestTimeout = defaultDiscoveryRequestTimeout;
  // Times the ticks, the discovery schedule and the time-outs; must outlive the collector.
  base::Clock* clock = &base::SystemClock();
  // The endpoint table and schedule; null makes one whose offsets come from the process-wide
  // random source.
  std::shared_ptr<durvEndpointTable> endpoints;
  // Called on the collection task when the keys of a second (its Unix time given) have been
  // handled; lets a test step the clock a second at a time.
  std::function<void(int64_t)> tickHandled;
};

// The collector's configuration from the collection manager's, on the manager's context `ctx`.
durvDataCollectorConfig durvConfigOf(const Config& config, const base::Context& ctx);

// Logs "Init Durv DATA Collector"; starts nothing.
std::shared_ptr<collectorTypeInterface> initDurvDataCollector(durvDataCollectorConfig c);

}  // namespace peldor::collectionmgr
