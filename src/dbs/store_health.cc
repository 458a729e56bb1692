/*
 * Turns one ping with a deadline into a health status and logs the error of a failed one.
 */
#include "dbs/store_health.h"

#include <string>

#include "base/sync/context.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {

pcommon::HealthStatus pingHealth(std::string_view store, Dbpq& db, base::Duration wait) {
  // The deadline hangs off the background context, so no caller's cancellation can cut the wait
  // short.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), wait);
  base::Error err = db.Ping(ctx);
  cancel();
  if (!err) return pcommon::HealthStatus(pcommon::HealthStatus_HEALTHY);
  Logger().Warn("Datastore did not answer its health ping",
                plogger::String("store", std::string(store)), plogger::Err(err));
  return pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY);
}

}  // namespace peldor::dbs
