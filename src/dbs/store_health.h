// How the core and state stores answer their health: their server answers a ping on a
// connection of the store's pool within a bounded wait, or the store is unhealthy.
#pragma once

#include <chrono>
#include <string_view>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq.h"
#include "pcommon/health_status.h"

namespace peldor::dbs {

inline constexpr base::Duration kHealthPingWait = std::chrono::seconds(3);

// "HealthStatus_HEALTHY" when the ping succeeds within `wait`; otherwise
// "HealthStatus_UNHEALTHY" after a warning naming `store` and the error.
pcommon::HealthStatus pingHealth(std::string_view store, Dbpq& db,
                                 base::Duration wait = kHealthPingWait);

}  // namespace peldor::dbs
