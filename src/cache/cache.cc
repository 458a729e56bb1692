/*
 * Builds the in-memory SQLite databases and ties them to the life of a Cache. Start chooses the
 * databases from the run-time environment, initDB opens each and runs its schema script, and the
 * Cache then shares ownership of them with the size trackers' set-up. Health checks and closing go
 * through common helpers that accept a database that was not opened. The trackers run on their own
 * threads until their context is cancelled.
 */
#include "cache/cache.h"

#include <utility>

#include "base/strings/strings.h"
#include "cache/logger.h"
#include "cache/schema.h"
#include "cache/size_tracker.h"
#include "cache/sqlite_error.h"
#include "cache/statements.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

constexpr std::string_view kAgentEnv = "OrlakAgentPlatform";
constexpr std::string_view kForeignKeysOn = "PRAGMA foreign_keys = ON;";

std::shared_ptr<Db> initDB(const std::string& name, std::string_view script, bool foreignKeys,
                           std::string_view initializedMsg) {
  // The name with cache=shared lets every connection of the pool see one database; a plain
  // in-memory database would be private to its connection.
  const std::string uri = "file:" + name + "?mode=memory&cache=shared";
  auto [db, err] = Db::Open(uri, foreignKeys ? std::string(kForeignKeysOn) : std::string());
  if (err) {
    Loggers().Logger().Panic("Failed to open the cache database", plogger::String("uri", uri),
                             plogger::Err(err));
  }
  // The whole script runs as one execution on one connection.
  auto [conn, connErr] = db->Acquire();
  if (connErr) {
    Loggers().Logger().Panic("Failed to open the cache database", plogger::String("uri", uri),
                             plogger::Err(connErr));
  }
  PooledConn pooled(*db, std::move(conn));
  // sqlite3_exec needs a terminating null, which a string_view does not promise.
  const std::string text(script);
  if (sqlite3_exec(pooled.handle(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Loggers().Logger().Panic("Failed to create the cache schema", plogger::String("uri", uri),
                             plogger::Err(lastError(pooled.handle())));
  }
  Loggers().Logger().Info(initializedMsg);
  return db;
}

pcommon::HealthStatus health(const std::shared_ptr<Db>& db, std::string_view failMsg) {
  // The rows are ignored; it only matters that the query runs. A null database takes the same
  // error path.
  base::Error err = db ? query(*db, [](const Scanner&) { return base::Error(); },
                               "SELECT name FROM sqlite_master WHERE type='table'", {})
                       : errDbClosed();
  if (err) {
    Loggers().Logger().Error(failMsg, plogger::Err(err));
    return pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY);
  }
  return pcommon::HealthStatus(pcommon::HealthStatus_HEALTHY);
}

base::Error closeDB(const std::shared_ptr<Db>& db, std::string_view msg,
                    const std::function<void()>& preCloseChores = {}) {
  if (!db) return {};
  Loggers().Logger().Info(msg);
  // The chores run while the database is still open, so they can use it.
  if (preCloseChores) preCloseChores();
  return db->Close();
}

void notApplicable() { Loggers().Logger().Error("Not Applicable for cache"); }

}  // namespace

Cache::Cache(std::shared_ptr<Db> coreDB, std::shared_ptr<Db> stateDB, std::shared_ptr<Db> tsDB,
             bool keepCallerIds, base::CancelFunc stopTrackers)
    : coreDB_(std::move(coreDB)),
      stateDB_(std::move(stateDB)),
      tsDB_(std::move(tsDB)),
      keepCallerIds_(keepCallerIds),
      stopTrackers_(std::move(stopTrackers)) {}

Cache::~Cache() {
  // Cancelling has to come first: clear() joins the threads, and would wait on trackers that had
  // not been told to end. The database members are destroyed only after this body.
  stopTrackers_();
  trackers_.clear();
}

pcommon::HealthStatus Cache::GetCoreDatastoreHealth() {
  return health(coreDB_, "Error while getting the tables of coredb");
}
pcommon::HealthStatus Cache::GetStateDatastoreHealth() {
  return health(stateDB_, "Error while getting the tables of statedb");
}

base::Error Cache::CloseCoreDB() { return closeDB(coreDB_, "Closing CoreDB"); }
base::Error Cache::CloseSttDB() { return closeDB(stateDB_, "Closing StateDB"); }
base::Error Cache::CloseTsDB(const std::function<void()>& preCloseChores) {
  return closeDB(tsDB_, "Closing TsDB", preCloseChores);
}

int64_t Cache::GetPortOfCoreDb() {
  notApplicable();
  return 0;
}
int64_t Cache::GetPortOfStateDb() {
  notApplicable();
  return 0;
}
int64_t Cache::GetPortOfTsDb() {
  notApplicable();
  return 0;
}
std::string Cache::GetCoreDBRevision() {
  notApplicable();
  return {};
}
std::string Cache::GetStateDBRevision() {
  notApplicable();
  return {};
}
std::string Cache::GetTsDBRevision() {
  notApplicable();
  return {};
}

std::shared_ptr<Cache> Start(const base::Context& ctx, std::string_view runTimeEnv,
                             const Options& options) {
  // The agent name must match exactly, while the empty test trims: "  " counts as empty, but "
  // OrlakAgentPlatform" is neither and gets only the core database, without a tracker.
  const bool agentEnv = runTimeEnv == kAgentEnv;
  const bool emptyEnv = base::strings::TrimSpace(runTimeEnv).empty();
  const std::string& prefix = options.dbNamePrefix;

  std::shared_ptr<Db> coreDB =
      initDB(prefix + "coredb", kCoreSchema, true, "CoreDB is initialized");
  std::shared_ptr<Db> stateDB =
      agentEnv ? initDB(prefix + "statedb", kStateSchema, true, "StateDB is initialized") : nullptr;
  // The time-series database is the one opened without foreign keys.
  std::shared_ptr<Db> tsDB =
      emptyEnv ? initDB(prefix + "tsdb", kTsSchema, false, "TsDB is initialized") : nullptr;

  // The derived context ends with the caller's or through stop, whichever comes first.
  auto [trackCtx, stop] = base::WithCancel(ctx);
  // The empty environment also decides that inserts keep the caller's ids.
  auto c = std::make_shared<Cache>(coreDB, stateDB, tsDB, emptyEnv, stop);
  if (emptyEnv || agentEnv) {
    // The tracker gets the name without the prefix, and options.clock is dereferenced, so it must
    // not be null.
    c->trackers().push_back(
        trackDBSize(trackCtx, coreDB, "coredb", options.sizeTrackPeriod, *options.clock));
  }
  // stateDB is set in just this environment, so the tracker is not given a null database.
  if (agentEnv) {
    c->trackers().push_back(
        trackDBSize(trackCtx, stateDB, "statedb", options.sizeTrackPeriod, *options.clock));
  }
  return c;
}

}  // namespace peldor::cache
