/*
 * Reads and sets the main logger's level through plogger and reports the port and schema revision
 * of each store. The level is not cached: each call asks plogger, and a failure there is logged
 * through the package's own logger and returned unchanged.
 */
#include "handlers/service_config.h"

#include <optional>

#include "base/http/status_error.h"
#include "handlers/logger.h"
#include "plogger/field.h"
#include "plogger/level.h"
#include "plogger/loggers.h"

namespace peldor::handlers {

base::Result<std::string> loggerLevelName() {
  auto [level, err] = plogger::GetLoggerLevel();
  if (err) {
    Loggers().Logger().Error("Could not get logger level", plogger::Err(err));
    return {{}, err};
  }
  return {std::string(plogger::LowerLevelName(level)), {}};
}

base::Error setLoggerLevelNamed(std::string_view level) {
  // IsValidLevel reads the empty text as info; here only the seven names pass.
  const std::optional<plogger::Level> valid =
      level.empty() ? std::nullopt : plogger::IsValidLevel(level);
  // Returns before the logger is touched, so a refused name such as "trace" leaves the current
  // level in place.
  if (!valid) return base::http::NewStatusError(409, "");
  if (base::Error err = plogger::SetLoggerLevel(*valid)) {
    Loggers().Logger().Error("Could not set logger level", plogger::Err(err));
    return err;
  }
  return {};
}

// Calls through all three store pointers, so each must be set in `repo`.
std::vector<rest::models::DbsConfig> dbsConfigs(const repository& repo) {
  return {
      {.Name = "coredb(sltdb)",
       .Port = repo.coredb->GetPortOfCoreDb(),
       .Version = repo.coredb->GetCoreDBRevision()},
      {.Name = "statedb",
       .Port = repo.sttdb->GetPortOfStateDb(),
       .Version = repo.sttdb->GetStateDBRevision()},
      {.Name = "tsdb", .Port = repo.tsdb->GetPortOfTsDb(), .Version = repo.tsdb->GetTsDBRevision()},
  };
}

}  // namespace peldor::handlers
