// The core database: what users and components configure (acquisition specs with their endpoint
// links, counter sets, push endpoints) and the service-wide configuration row.
//
// CoreDB is the handle: made once by OpenCoreDb at store start-up, shared by every task until
// CloseCoreDB. Operations run on the callers' tasks, concurrently on the handle's connection
// pool; the only writes of several statements (a spec with its endpoint links, while the
// feature switch PELDOR_SRE_HEALTH is on) run in one transaction. The conflict counters change
// by atomic additions only. No lock is taken.
//
// Inputs the store must refuse (an id of 0, an endpoint id below 101, an empty id list) come
// back as the access layer's bad-input error before any statement runs; statement failures come
// back as the access layer reports them (dbpq_error.h). An insert that meets an equal stored row
// returns that row's id together with the error whose code is "INSERT fail due to row UNIQUE
// conflict".
//
// The endpoints' secrets are stored sealed with the cipher handed to OpenCoreDb (the key of the
// option "coredb-secret-key-file"); without one, storing an endpoint that carries a secret fails.
// Callers always see clear values.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/counter_set.h"
#include "dbs/records/endpoint_spec.h"
#include "dbs/records/peldor_config.h"
#include "dbs/records/secret_cipher.h"
#include "pcommon/health_status.h"

namespace peldor::dbs {

// The pool settings OpenCoreDb uses for a setting given as 0.
inline constexpr int defaultCoredbMaxOpenConns = 5;
inline constexpr int defaultCoredbMaxIdleConns = 1;
inline constexpr int defaultCoredbMaxConnLifetimeSecs = 3600;

// The lowest id an endpoint row can have; update and delete refuse lower ones.
inline constexpr DbID kMinEndpointId = 101;

// How often a write met an existing equal row, per table, and how often a spec's endpoint links
// named an endpoint that does not exist. Kept in the handle only.
struct telemetryOfCoreDb {
  std::atomic<int64_t> cntConflictAcqSpecs{0};
  std::atomic<int64_t> cntConflictCntrSets{0};
  std::atomic<int64_t> cntConflictEndpointSpecs{0};
  std::atomic<int64_t> cntForeignKeyViolationAcqSpecEndPts{0};
};

class CoreDB final : public Dbpqer {
 public:
  CoreDB(std::unique_ptr<Dbpq> dbpq, std::string revision,
         std::shared_ptr<const SecretCipher> secretCipher);
  CoreDB(const CoreDB&) = delete;
  CoreDB& operator=(const CoreDB&) = delete;

  // Store handle.
  base::Error CloseCoreDB();
  // Whether the server answers a ping within a few seconds (store_health.h).
  pcommon::HealthStatus GetCoreDatastoreHealth() const;
  // The schema revision read at open.
  const std::string& GetCoreDBRevision() const { return revision_; }
  // The port of the connection string; 0 when it names none or several.
  int64_t GetPortOfCoreDb();
  Dbpq& getDbpq() override { return *dbpq_; }
  const telemetryOfCoreDb& tele() const { return tele_; }

  // Acquisition specs (coredb_acqspec.cc). While PELDOR_SRE_HEALTH is on, the endpoint links
  // are written and read and each write is one transaction; while it is off EndpointSpecIDs is
  // neither written nor read.
  //
  // Stores a new spec and writes its id into spec.Id. An equal stored spec (same counters,
  // resources, interval and user) gives its id and the conflict error; spec.Id is left as it
  // was. Any other failure gives the id 0. An interval or a time too large for its column form
  // (times are kept between the years 1677 and 2262) is bad input.
  base::Result<DbID> InsertAcqSpec(AcqSpec& spec);
  // Rewrites every column but created_ts and, with the switch on, adds and removes links so
  // they are EndpointSpecIDs. A missing row is the row-id-not-present error.
  base::Error UpdateAcqSpec(const AcqSpec& spec);
  // A missing row is the no-rows error (IsSqlNoRows).
  base::Result<AcqSpec> GetAcqSpecById(DbID id);
  // Every spec in ascending id order.
  base::Result<std::vector<AcqSpec>> GetAcqSpecs();
  // The specs whose id is above `offset`, in ascending id order, at most `limit` of them when
  // `limit` is above 0.
  base::Result<std::vector<AcqSpec>> GetAcqSpecPaginated(int limit, DbID offset);
  // Exactly one row must be deleted; its links go with it (the schema's choice).
  base::Result<int64_t> DeleteAcqSpecById(DbID id);
  base::Result<int64_t> DeleteAllAcqSpecs();

  // Counter sets (coredb_cntrset.cc). Stores a new set and writes its id into cntrset.Id; an
  // equal stored list gives that set's id and the conflict error.
  base::Result<DbID> InsertCounterSet(CounterSet& cntrset);
  base::Error UpdateCounterSet(const CounterSet& cntrset);
  base::Result<CounterSet> GetCounterSetByID(DbID id);
  // Every set in ascending id order.
  base::Result<std::vector<CounterSet>> GetCounterSets();
  base::Result<int64_t> DeleteCounterSetByID(DbID id);
  base::Result<int64_t> DeleteAllCounterSets();

  // Endpoints of an owner (coredb_endpoints.cc). Stores a new endpoint and writes its id into
  // spec.Id; the same configuration stored for the same owner gives that row's id and the
  // conflict error.
  base::Result<DbID> InsertEndpointSpec(std::string_view owner, EndpointSpec& spec);
  // Only the owner's row is changed; another owner's id is the row-id-not-present error.
  base::Error UpdateEndpointSpec(std::string_view owner, const EndpointSpec& spec);
  // Deletes the owner's rows with these ids; every one must be deleted, else the access layer's
  // unexpected-row-count failure comes back (the rows matched stay deleted).
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view owner, std::span<const DbID> ids);
  base::Result<int64_t> DeleteAllEndpointSpecs();
  // Every endpoint, by owner, each owner's list in ascending id order.
  base::Result<std::map<std::string, std::vector<EndpointSpec>>> GetEndpointSpecs();

  // The configuration row (coredb_config.cc). Writes the whole configuration into row 1; a
  // table without row 1 gives the no-rows error (IsSqlNoRows).
  base::Error UpdatePeldorConfig(const PeldorConfig& config);
  // The configuration of the first row the database returns; an empty table gives the no-rows
  // error. A config column that does not decode is logged at panic level and raises base::Panic.
  base::Result<PeldorConfig> GetPeldorConfig();

 private:
  base::Result<DbID> insertAcqSpec(DbpqOrTx& db, const AcqSpec& spec, bool withLinks);
  base::Error updateAcqSpec(DbpqOrTx& db, const AcqSpec& spec, bool withLinks);
  // The read of specs with the operation's clause; byId reads the one row of the id in args.
  base::Result<std::vector<AcqSpec>> selectAcqSpecs(const std::function<void(SqlCmd&)>& clause,
                                                    const SqlArgs& args, bool byId);
  void countForeignKeyViolation(const base::Error& err);

  std::unique_ptr<Dbpq> dbpq_;
  std::string revision_;
  std::shared_ptr<const SecretCipher> secretCipher_;
  telemetryOfCoreDb tele_;
};

// Opens the core database. A pool setting of 0 takes its default above; the effective settings
// are logged at info level ("CoreDB pool config"). The schema revision is read while opening. A
// database that cannot be opened, or whose revision cannot be read, stops start-up: the access
// layer logs it and throws base::Panic (dbpqOpen). `secretCipher` seals the endpoints' secrets;
// null when no key is configured.
std::unique_ptr<CoreDB> OpenCoreDb(const std::string& connStr, int maxOpenConns,
                                   int maxConnLifetimeSecs, int maxIdleConns,
                                   std::shared_ptr<const SecretCipher> secretCipher,
                                   base::Clock& clock = base::SystemClock());

}  // namespace peldor::dbs
