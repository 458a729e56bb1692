/*
 * Builds one type collector for each of two resource types from the manager's configuration and
 * files it under the type's string value. Both share the provider pool, inventory, stream handler
 * and clock, and run under the context passed in.
 */
#include "collectionmgr/routing_table.h"

#include <utility>

#include "collectionmgr/naxt_type_collector.h"
#include "collectionmgr/obs_type_collector.h"

namespace peldor::collectionmgr {

routingTable newRoutingTable(const Config& config, const base::Context& ctx) {
  routingTable routes;
  slthelper::Naxt naxt;
  // The address is set here once and moved into the collector's settings below.
  naxt.DNSName = config.NaxtHost;
  naxt.Port = config.NaxtPort;
  routes[pcommon::RsrcTypeNaxt.value] = newNaxtTypeDataCollector({
      .providerPool = config.ProviderPool,
      .inventory = config.Inventory,
      .querySpecFilePath = config.NaxtQuerySpecFilePath,
      .retryIntervalSec = config.RetryIntervalSec,
      .streamDataHandler = config.StreamDataHandler,
      .ctx = ctx,
      .actionOnPanic = config.ActionOnPanic,
      .naxtBufferSize = config.NaxtBufferSize,
      .naxtInstance = std::move(naxt),
      .clock = config.Clock,
  });
  // This collector takes its host and port directly and has no query spec file or buffer size.
  routes[pcommon::RsrcTypeObs.value] = newObsTypeDataCollector({
      .providerPool = config.ProviderPool,
      .inventory = config.Inventory,
      .retryIntervalSec = config.RetryIntervalSec,
      .streamDataHandler = config.StreamDataHandler,
      .ctx = ctx,
      .actionOnPanic = config.ActionOnPanic,
      .obsHost = config.ObsHost,
      .obsPort = config.ObsPort,
      .clock = config.Clock,
  });
  return routes;
}

}  // namespace peldor::collectionmgr
