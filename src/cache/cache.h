// The SQLite cache: the core tables, and in the agent environment the state tables, kept in
// SQLite databases that live in the process's memory and are built afresh at every start.
//
// Start opens the databases the run-time environment calls for:
//   core         "file:coredb?mode=memory&cache=shared"   always
//   state        "file:statedb?mode=memory&cache=shared"  exactly "OrlakAgentPlatform"
//   time series  "file:tsdb?mode=memory&cache=shared"     the environment, trimmed, is empty
// Each is used through a pool of at most 20 open and 10 idle connections (sqlite_db.h) with
// foreign keys enforced on every connection of the core and state databases. A size tracker
// logs the core database's size (empty environment and agent environment) and the state
// database's (agent environment).
//
// Threads: the record holds no lock of its own and may be called from any number of tasks; the
// databases order their readers and writers themselves (sqlite_db.h). The data-access modes
// keep a write of a table group apart from the group's other operations with their own locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "cache/sqlite_db.h"
#include "pcommon/health_status.h"

namespace peldor::cache {

struct Options {
  // Put before each database's name, so tests get databases of their own (the named in-memory
  // databases are process-wide).
  std::string dbNamePrefix;
  base::Duration sizeTrackPeriod = std::chrono::seconds(300);
  base::Clock* clock = &base::SystemClock();
};

class Cache {
 public:
  // Use Start.
  Cache(std::shared_ptr<Db> coreDB, std::shared_ptr<Db> stateDB, std::shared_ptr<Db> tsDB,
        bool keepCallerIds, base::CancelFunc stopTrackers);
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // "HealthStatus_HEALTHY" when the database lists its tables, else "HealthStatus_UNHEALTHY"
  // (an unopened database included) after an error line.
  pcommon::HealthStatus GetCoreDatastoreHealth();
  pcommon::HealthStatus GetStateDatastoreHealth();

  // Close a database with its pool; no error and nothing logged when it was not opened, or
  // closed already.
  base::Error CloseCoreDB();
  base::Error CloseSttDB();
  // Runs preCloseChores before closing (only when the database was opened).
  base::Error CloseTsDB(const std::function<void()>& preCloseChores);

  // Meaningless for the cache: each call logs "Not Applicable for cache" at error level and
  // answers 0 or "".
  int64_t GetPortOfCoreDb();
  int64_t GetPortOfStateDb();
  int64_t GetPortOfTsDb();
  std::string GetCoreDBRevision();
  std::string GetStateDBRevision();
  std::string GetTsDBRevision();

  // Whether specs and endpoints are inserted under the ids callers give (empty environment).
  bool keepsCallerIds() const { return keepCallerIds_; }

  // The databases, absent when not opened; for the table operations and their tests.
  const std::shared_ptr<Db>& coreDB() const { return coreDB_; }
  const std::shared_ptr<Db>& stateDB() const { return stateDB_; }
  const std::shared_ptr<Db>& tsDB() const { return tsDB_; }

  // Joined by the destructor after the trackers' context is ended.
  std::vector<std::jthread>& trackers() { return trackers_; }

 private:
  std::shared_ptr<Db> coreDB_;
  std::shared_ptr<Db> stateDB_;
  std::shared_ptr<Db> tsDB_;
  bool keepCallerIds_;
  base::CancelFunc stopTrackers_;
  std::vector<std::jthread> trackers_;
};

// Builds the cache for the run-time environment (see above); the trackers run until `ctx` ends
// or the cache is destroyed. A database that cannot be opened, or whose schema script fails,
// stops start-up: logged at panic level, base::Panic thrown.
std::shared_ptr<Cache> Start(const base::Context& ctx, std::string_view runTimeEnv,
                             const Options& options = {});

}  // namespace peldor::cache
