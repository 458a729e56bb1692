// The service's own state the REST API reads and sets: the main logger's level and the three
// stores' connections. Keeps nothing between calls; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "handlers/repository.h"
#include "rest/models/configuration.h"

namespace peldor::handlers {

// The main logger's level by its lower-case name ("error"), or "Logger not found" (logged at
// error level).
base::Result<std::string> loggerLevelName();

// Sets the main logger's level from a name in any mix of cases. A text that names no level is
// refused with the status error 409 and no text; a failure to set is logged at error level.
base::Error setLoggerLevelNamed(std::string_view level);

// "coredb(sltdb)", "statedb" and "tsdb" in that order, each with its connection's port and the
// schema revision its store read.
std::vector<rest::models::DbsConfig> dbsConfigs(const repository& repo);

}  // namespace peldor::handlers
