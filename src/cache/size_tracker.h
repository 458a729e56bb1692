// A task that logs the size of one of the cache's databases every period ("DB Size" at debug
// level, with the time the measurement took). It only logs; it keeps no metric.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "cache/sqlite_db.h"

namespace peldor::cache {

// Runs until `ctx` ends; the returned thread is joined by its owner after ending `ctx`. A fault
// inside the task ends the task only ("Recovered from panic").
std::jthread trackDBSize(const base::Context& ctx, std::shared_ptr<Db> db, std::string dbName,
                         base::Duration period, base::Clock& clock);

}  // namespace peldor::cache
