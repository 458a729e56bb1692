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
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "cache/sqlite_db.h"
#include "cache/sqlite_row.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/column_types.h"
#include "dbs/records/counter.h"
#include "dbs/records/counter_set.h"
#include "dbs/records/endpoint_spec.h"
#include "dbs/records/provider.h"
#include "dbs/records/prvdr_qry_smry.h"
#include "dbs/records/rsrc_id_def.h"
#include "pcommon/health_status.h"
#include "pcommon/rsrc_id.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/resource_addr.h"

namespace peldor::cache {

// A resource address of the time-series database: its id and the end of its validity.
struct CacheRaInfo {
  int64_t id = 0;
  int64_t endExSec = 0;
};

struct Options {
  // Put before each database's name, so tests get databases of their own (the named in-memory
  // databases are process-wide).
  std::string dbNamePrefix;
  base::Duration sizeTrackPeriod = std::chrono::seconds(300);
  base::Clock* clock = &base::SystemClock();
};

class Cache final : public dataaccess::CoreDataAccessInterface,
                    public dataaccess::StateDataAccessInterface {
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

  // Acquisition specs (cache_acqspec.cc). Inserts keep the caller's id in the empty
  // environment and let the table give one elsewhere; an equal stored spec (counters,
  // resources, interval, user) gives its id with the insert's unique-conflict error.
  base::Result<dbs::DbID> InsertAcqSpec(dbs::AcqSpec& acqSpec);
  base::Error UpdateAcqSpec(const dbs::AcqSpec& acqSpec);
  base::Result<int64_t> DeleteAcqSpecById(dbs::DbID id);
  base::Result<int64_t> DeleteAllAcqSpecs();
  base::Result<dbs::AcqSpec> GetAcqSpecById(dbs::DbID id);
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs();
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int limit, dbs::DbID offsetID);

  // Counter sets (cache_cntrset.cc). Inserts keep the caller's id in the empty environment, as
  // for specs, so a cached set keeps the relational id the specs name. An equal stored list
  // gives its id with the code "INSERT fail due to row UNIQUE conflict".
  base::Result<dbs::DbID> InsertCounterSet(dbs::CounterSet& cntrset);
  base::Result<dbs::CounterSet> GetCounterSetByID(dbs::DbID id);
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets();
  base::Result<int64_t> DeleteAllCounterSets();
  // Counter sets change only by insert and delete-all: these do nothing and succeed.
  base::Error UpdateCounterSet(const dbs::CounterSet& cntrset);
  base::Result<int64_t> DeleteCounterSetByID(dbs::DbID id);

  // Push endpoints of a user (cache_endpoints.cc); no operation logs a configuration.
  base::Result<dbs::DbID> InsertEndpointSpec(std::string_view userID,
                                             dbs::EndpointSpec& endpointSpec);
  base::Error UpdateEndpointSpec(std::string_view userID, const dbs::EndpointSpec& endpointSpec);
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs();
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                            std::span<const dbs::DbID> dbids);
  base::Result<int64_t> DeleteAllEndpointSpecs();

  // Counters and their editions (counter_upsert.cc, counter_reads.cc, counter_ghosts.cc).
  // Records that provider pid offers the counter: a read-only comparison first, then one
  // transaction linking the provider to editions already stored, then one transaction storing
  // schema, counter, editions and links. pid 0 or a refused counter is bad input; a provider
  // without a row is "Row ID not found in the table or result-set".
  base::Result<dbs::DbID> UpsertStatsCounter(dbs::DbID pid,
                                             const statsprovider::StatsCounter& statsCounter,
                                             const dataaccess::UpsertStatsCounterTest& test);
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, dbs::DbID pid,
                                                         std::string_view cid, int64_t sinceSec);
  base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, dbs::DbID pid, dbs::DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus);
  base::Result<std::map<dbs::DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric, const std::vector<std::string>& types);
  base::Result<dbs::CidMid> GetCidMidById(dbs::DbID metaId);
  base::Result<std::vector<std::string>> GetAllMetrics();
  base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(dbs::DbID pid);
  base::Error UpdateEditionStatus(dbs::DbID pid, dbs::DbID metaId,
                                  const statsprovider::CounterEditionStatus& edSatus);
  base::Error DeleteCounter(dbs::DbID pid, dbs::DbID cntrId);
  base::Result<int64_t> DeleteAllCounters();

  // Providers (cache_providers.cc). Metadata must be one JSON object or the JSON null.
  base::Error InsertProvider(dbs::Provider& provider);
  base::Result<std::vector<dbs::Provider>> GetProviders();
  base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId* rsrcId);
  base::Result<std::optional<dbs::Provider>> GetProviderById(dbs::DbID pid);
  base::Error UpdateProviderTrackingSn(dbs::DbID pid, int64_t sn);
  base::Error UpdateProviderMetadata(dbs::DbID pid, std::string_view metadata);
  // Deletes the providers (links and summaries go with them), then sweeps what no provider
  // uses; a count that differs from the list comes with the row-not-found error.
  base::Result<int64_t> DeleteProviders(std::span<const dbs::DbID> dbids);
  base::Result<int64_t> DeleteAllProviders();

  // Provider query summaries (cache_qsmry.cc). An absent spec-id list is bad input.
  base::Result<dbs::DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs);
  base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(dbs::DbID pid,
                                                                std::string_view qid);
  base::Error DeletePrvdrQsmry(dbs::DbID pid, std::string_view qid);

  // Resource-id schemas (cache_rids.cc): the definitions of one schema in ascending id (an
  // unknown id or 0 gives an empty list), and every resource type of a stored definition.
  base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(dbs::DbID ridsID);
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes();

  // Resource addresses of the time-series database (cache_rsrc_addr.cc). No component calls
  // them; the address list is sorted by key in place to build its key.
  base::Result<std::optional<CacheRaInfo>> GetSpRsrcAddr(statsprovider::ResourceAddr& spRsrcAddr);
  base::Error InsertSpRsrcAddr(statsprovider::ResourceAddr& spRsrcAddr, int64_t id,
                               int64_t endExSec);
  base::Error UpdateSpRsrcAddrEndEx(const CacheRaInfo& raInfo);
  base::Error DeleteGhostRsrcAddrs(int64_t endExSec);

  // Whether specs, endpoints and counter sets are inserted under the ids callers give (empty
  // environment).
  bool keepsCallerIds() const { return keepCallerIds_; }

  // The databases, absent when not opened; for the table operations and their tests.
  const std::shared_ptr<Db>& coreDB() const { return coreDB_; }
  const std::shared_ptr<Db>& stateDB() const { return stateDB_; }
  const std::shared_ptr<Db>& tsDB() const { return tsDB_; }

  // Joined by the destructor after the trackers' context is ended.
  std::vector<std::jthread>& trackers() { return trackers_; }

 private:
  base::Result<dbs::DbID> insertAcqSpec(dbs::AcqSpec& acqSpec, bool withId);
  base::Result<std::vector<dbs::AcqSpec>> selectAcqSpecs(const std::string& sqlcmd,
                                                         const Args& args);
  base::Result<dbs::DbID> insertEndpointSpec(std::string_view userID,
                                             dbs::EndpointSpec& endpointSpec, bool withId);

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
