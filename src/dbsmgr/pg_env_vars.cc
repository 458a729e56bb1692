/*
 * Logs the PG* variables of the process and then removes the unsupported ones, unless the
 * container flag is set. With no PG* variable it stops early, which skips nothing because every
 * unsupported name starts with PG.
 */
#include "dbsmgr/pg_env_vars.h"

#include "dbsmgr/logger.h"
#include "plogger/field.h"
#include "util/env_vars.h"

namespace peldor::dbsmgr {

const std::vector<std::string>& unsupportedEnvVars() {
  // Allocated once and never freed, so the list stays valid during static destruction at exit.
  static const std::vector<std::string>* const names = new std::vector<std::string>{
      "PGSERVICE",    "PGSERVICEFILE", "PGREALM",      "PGREQUIRESSL", "PGREQUIREPEER",
      "PGKRBSRVNAME", "PGGSSLIB",      "PGSYSCONFDIR", "PGLOCALEDIR"};
  return *names;
}

base::Error handlePGEnvVars(bool containerCreate) {
  const auto vars = util::GetEnvVarByPrefix("PG");
  if (vars.empty()) {
    Logger().Info("There are NO Postgres environment variables defined");
    return {};
  }
  for (const auto& [name, value] : vars) {
    Logger().Info("Postgres environment variable", plogger::String("name", name),
                  plogger::String("value", name == "PGPASSWORD" ? "********" : value));
  }
  if (containerCreate) return {};
  if (base::Error err = util::UnsetEnvVariables(unsupportedEnvVars())) {
    // The cause goes only to the log; the caller gets a fixed text.
    Logger().Error("Failed to unset the POSTGRES environment variables", plogger::Err(err));
    return base::Error::New("Unable to unset POSTGRES environment variables");
  }
  Logger().Info("Unsetting the Unsupported Postgres Environment variables is successfully done");
  return {};
}

}  // namespace peldor::dbsmgr
