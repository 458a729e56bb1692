// Stores that hold nothing: every operation with an error result answers the plain error
// "Unsupported" (not a store error, so neither no-rows nor rows-affected test holds for it) with
// zero results, the others zero values. The time-series side answers as a store that keeps no
// samples: ingestion drops them, flushing and closing succeed without calling anything, the
// port is 1 and the configuration all zero with no size probe.
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "dataaccess/dataaccess.h"
#include "pcommon/health_status.h"

namespace peldor::dataaccessmgr::cachemode {

// The error every unsupported operation answers.
const base::Error& errUnsupported();

// The time-series store's configuration with every member zero and no size probe.
dbs::TsdbConfig zeroTsdbConfig();

// All three sides in one object; the core and state health operations answer `health`.
std::shared_ptr<dataaccess::DataAccessInterface> NewUnsupportedStores(pcommon::HealthStatus health);

}  // namespace peldor::dataaccessmgr::cachemode
