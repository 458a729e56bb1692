// The DURV discovery task: asks the discovery service on the management server for its
// providers at once and then every interval (measured from the start of the previous
// discovery), and makes the endpoints of this appliance the collector's endpoint table.
//
// One discovery: GET of the discovery address with "mode=direct" added to its query and the
// management-server session cookie, bounded by the request time-out. A 403 is asked once more
// after 30 seconds (the session may have been renewed meanwhile). Only a 200 changes the table;
// a failed or refused discovery leaves it as it was. The cookie is never logged.
//
// Threads: runs on the caller's thread until `ctx` ends; the end of `ctx` also ends a request
// under way and the waits.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/sync/context.h"
#include "collectionmgr/durv_endpoint_table.h"
#include "slthelper/slthelper.h"

namespace peldor::collectionmgr {

inline constexpr int64_t defaultDiscoveryIntervalInSecs = 900;
inline constexpr int unauthorizedStatusCode = 403;
inline constexpr int64_t retryIntervalForDiscoveryAPIInSecs = 30;
// How long one discovery request may take when the configuration gives no time-out.
inline constexpr base::Duration defaultDiscoveryRequestTimeout = std::chrono::seconds(60);

struct durvDiscoveryConfig {
  // "https://host:port/durv/metrics/serviceDiscovery".
  std::string discoveryURL;
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  std::shared_ptr<base::http::Client> client;
  base::Duration interval = std::chrono::seconds(defaultDiscoveryIntervalInSecs);
  base::Duration requestTimeout = defaultDiscoveryRequestTimeout;
  // A blank run-time environment: endpoints are reached on the local host.
  bool onAppliance = true;
  // Times the interval, the retry and the time-out; must outlive the task.
  base::Clock* clock = &base::SystemClock();
};

// The discovery client: no verification for a management server on the local host (as the
// management-server connection does), else the authorities in `rootCAsPem`, or the system's when
// it is empty.
base::Result<std::shared_ptr<base::http::Client>> newDiscoveryClient(
    const std::string& managementHost, const std::string& rootCAsPem);

void startDiscoveryAndUpdateEndpointDetail(const base::Context& ctx,
                                           const durvDiscoveryConfig& config,
                                           durvEndpointTable& table);

}  // namespace peldor::collectionmgr
