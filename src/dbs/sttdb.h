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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/common.h"
#include "dbs/dbpq.h"
#include "dbs/sttdb_providers.h"
#include "dbs/sttdb_prvdr_qsmry.h"
#include "dbs/sttdb_rids.h"
#include "dbs/sttdb_telemetry.h"
#include "pcommon/health_status.h"
#include "pcommon/rsrc_id.h"

namespace peldor::dbs {

class StateDB final : public Dbpqer {
 public:
  StateDB(std::unique_ptr<Dbpq> dbpq, std::string revision);
  StateDB(const StateDB&) = delete;
  StateDB& operator=(const StateDB&) = delete;

  // Store handle.
  base::Error CloseSttDB();
  // Always "HealthStatus_HEALTHY".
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
