// The state database: the store of what the service learns while it runs (providers and their
// query summaries, the counter catalogue of every provider, resource-id schemas).
//
// StateDB is the handle: made once by OpenStateDb at store start-up, shared by every task until
// CloseSttDB. Each operation is one statement on the handle's connection pool (the ghost sweep
// and the deletions of all rows several statements, not one transaction). The telemetry record
// is changed by atomic increments and read by its gauges without a lock.
//
// Inputs the store must refuse (a zero row id where one is required, an empty id value, ...)
// come back as the access layer's bad-input error before any statement runs; statement failures
// come back as the access layer reports them (dbpq_error.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/records/upserted_counters.h"
#include "dbs/sttdb_counters.h"
#include "dbs/sttdb_providers.h"
#include "dbs/sttdb_prvdr_qsmry.h"
#include "dbs/sttdb_rids.h"
#include "dbs/sttdb_telemetry.h"
#include "pcommon/health_status.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/catalogue.h"

namespace peldor::dbs {

// Called by UpsertStatsCounter after its read-only comparison, when that did not settle the call,
// with the provider id, the counter id found (or 0) and the matched metadata ids.
using upsertStatsCounterObserver =
    std::function<void(DbID pid, DbID cntrId, std::span<const DbID> metasIds)>;

class StateDB final : public Dbpqer {
 public:
  StateDB(std::unique_ptr<Dbpq> dbpq, std::string revision);
  StateDB(const StateDB&) = delete;
  StateDB& operator=(const StateDB&) = delete;

  // Store handle.
  base::Error CloseSttDB();
  // Whether the server answers a ping within a few seconds (store_health.h).
  pcommon::HealthStatus GetStateDatastoreHealth() const;
  // The schema revision read at open.
  const std::string& GetStateDBRevision() const { return revision_; }
  // The port of the connection string; 0 when it names none or several.
  int64_t GetPortOfStateDb();
  Dbpq& getDbpq() override { return *dbpq_; }

  // The telemetry record; it lives as long as the longest of this handle and its gauges.
  telemetryOfStateDB& tele() { return *tele_; }
  // Registers the 21 "sttdb.*" gauge functions on this handle's record (a name already
  // registered keeps its first function).
  void registerTeleOfSttdbGhosts();

  // Counter catalogue: deletes all counters, then all schemas, then all definitions (metadata
  // rows and links go with their counters). Stops at the first failure, logged at error level;
  // the count is that of the counter rows deleted.
  base::Result<int64_t> DeleteAllCounters();

  // Counter catalogue reads (sttdb_counters.h for the records and their order). 0 and "" filter
  // nothing. A comparison outside "<", "<=", "=", "<>", ">=", ">" and "" is bad input.
  base::Result<std::vector<Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                    std::string_view cid, int64_t sinceSec);
  base::Result<std::vector<CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus);
  // Every metric name of the counters once, in order.
  base::Result<std::vector<std::string>> GetAllMetrics();
  // Every resource type of the stored definitions once, in order.
  base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes();
  // The editions linked to the provider, by counter id, each with the types of its schema; the
  // lists are in ascending metadata id. The provider id 0 is bad input.
  base::Result<std::map<statsprovider::CID, std::vector<ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID pid);
  // Metadata rows by id, of counters with this cid and a metric matching the pattern (a leading
  // "*" matches any beginning, a trailing one any end; the rest only ASCII letters, digits and
  // dots, else the result is empty without error) whose schema holds every one of the types.
  base::Result<std::map<DbID, CidMid>> SelectCidMids(std::string_view cid, std::string_view metric,
                                                     const std::vector<std::string>& types);
  // The id 0 is bad input; an id not stored is the no-rows error.
  base::Result<CidMid> GetCidMidById(DbID metaId);
  // Sets the status of one link. Zero ids are bad input; no such link is "Row ID not found in the
  // table or result-set".
  base::Error UpdateEditionStatus(DbID pid, DbID metaId,
                                  const statsprovider::CounterEditionStatus& edSatus);

  // Stores one counter of a provider's list: links the provider to every reported edition with
  // its status and deletes its links to editions of the counter it no longer reports. Tries a
  // read-only comparison, then one multi-row link statement, then one transaction storing the
  // schema, counter, editions and links. Returns the counter's row id, or 0 and the error:
  // "Error: Bad input" for the provider id 0 or a counter the validator refuses, "Row ID not
  // found in the table or result-set" for a provider not stored. Safe from any number of tasks
  // at once, for the same counter too.
  base::Result<DbID> UpsertStatsCounter(DbID pid, const statsprovider::StatsCounter& statsCounter,
                                        const upsertStatsCounterObserver& test = {});
  // Stores a provider's whole counter list as UpsertStatsCounter of each counter in turn would,
  // in one transaction that deletes nothing (sttdb_upsert_counters.cc), and answers the handles
  // of the stored editions. None, with nothing stored, when the provider is linked to an edition
  // of a listed counter that the list no longer reports (the links to delete are left to
  // UpsertStatsCounter), and when the transaction fails. Safe from any number of tasks at once.
  std::optional<UpsertedCounters> UpsertStatsCountersAtOnce(
      DbID pid, std::span<const statsprovider::StatsCounter> counters);
  // Deletes the provider's links to the counter's editions (all its links for the counter id 0),
  // then sweeps what fell free. The provider id 0 is bad input.
  base::Error DeleteCounter(DbID pid, DbID cntrId);

  // The definitions of a schema, in the database's order. The id 0 is bad input; an unknown id
  // gives an empty list and no error.
  base::Result<std::vector<RsrcIdDef>> GetRidsById(DbID ridsId);

  // Providers. InsertProvider writes the new row id into p.Id (0 when the statement failed; a
  // provider stored already fails with the unique violation, SQLSTATE 23505).
  base::Error InsertProvider(Provider& p);
  // Every provider, ordered by type, scheme and id value.
  base::Result<std::vector<Provider>> GetProviders();
  base::Result<std::optional<Provider>> GetProvider(const pcommon::RsrcId* rsrcId);
  base::Result<std::optional<Provider>> GetProviderById(DbID id);
  // The row id 0 is bad input; no such row gives "Row ID not found in the table or result-set".
  base::Error UpdateProviderTrackingSn(DbID id, int64_t trackingSn);
  base::Error UpdateProviderMetadata(DbID id, std::string_view metadata);
  // Deletes these providers (their links to editions go with them), then sweeps the ghosts
  // (the sweep's failure is ignored). Ids not stored: the count of those deleted and "Row ID not
  // found in the table or result-set". An empty list or the id 0 is bad input and sweeps nothing.
  base::Result<int64_t> DeleteProviders(std::span<const DbID> ids);
  // Deletes every provider, then every counter (DeleteAllCounters).
  base::Result<int64_t> DeleteAllProviders();

  // Provider query summaries. The upsert refuses an absent record, a set Id, a zero ProviderId,
  // an empty QueryId or a zero IntervalSecs as bad input; a known (provider, query) pair gets the
  // new interval, hash and spec ids. The row id is returned and written into s->Id.
  base::Result<DbID> UpsertPrvdrQsmry(PrvdrQrySmry* s);
  // Provider id 0 and an empty query id match any.
  base::Result<std::vector<PrvdrQrySmry>> SelectPrvdrQsmry(DbID providerId,
                                                           std::string_view queryId);
  base::Error DeletePrvdrQsmry(DbID providerId, std::string_view queryId);

 private:
  base::Error updateProviderCol(const std::string& col, DbID id, SqlArg value);

  std::unique_ptr<Dbpq> dbpq_;
  std::string revision_;
  std::shared_ptr<telemetryOfStateDB> tele_;
};

// Pool limits of 0 take the defaults below.
inline constexpr int kSttdbDefaultMaxOpenConns = 20;
inline constexpr int kSttdbDefaultMaxIdleConns = 10;
inline constexpr int kSttdbDefaultMaxConnLifetimeSecs = 3600;

// Opens the state database: logs "StateDB pool config" with the limits in force, opens the pool
// reading the schema revision (a database that cannot be reached or read raises base::Panic, as
// the access layer's open does), sweeps every ghost of the store (a failure is logged at panic
// level, "Call to deletePxCrowsAndGhosts() failed", which throws base::Panic), then registers the
// gauges.
std::unique_ptr<StateDB> OpenStateDb(const std::string& connStr, int maxOpenConns,
                                     int maxConnLifetimeSecs, int maxIdleConns,
                                     base::Clock& clock = base::SystemClock());

}  // namespace peldor::dbs
