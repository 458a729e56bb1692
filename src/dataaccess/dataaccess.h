// The one family of interfaces through which the components reach the stored records, whichever
// store serves them: the PostgreSQL stores, the SQLite cache, or one of the data-access modes
// standing before them.
//
// Three group interfaces split the stored world: the core tables (acquisition specs, endpoints,
// counter sets), the state tables (providers, counters and their editions, resource-id schemas,
// provider query summaries) and the time-series store. DataAccessInterface is their union plus
// CloseDBs and GetHealth; only the data-access manager implements it. Components receive the
// narrowest view that covers their work: a group interface, or one of the four views below,
// which the group interfaces derive from so that one object serves every view.
//
// Conventions every implementation keeps, so that a caller cannot tell which store serves it:
//  1. Success is an absent error. On failure the other results are zero values (no record, empty
//     list, count 0, id 0) unless an operation says otherwise.
//  2. A read of one row by id whose row does not exist fails with an error for which
//     dataaccessmgr::IsSqlNoRows holds.
//  3. An update of one row by id whose row does not exist fails with "Row ID not found in the
//     table or result-set", for which IsSqlNoRows holds too.
//  4. A delete of listed ids returns the number of rows deleted; when it differs from the number
//     of ids the error is one for which dataaccessmgr::IsRowsAffectedUnexpectedErr holds (a
//     missing single row gives 0 and that error). DeleteProviders reports the row-not-found
//     error of item 3 instead.
//  5. A delete of all rows returns the number deleted and never the rows-affected error.
//  6. Reads of lists return an empty list, not an error, when nothing matches.
//  7. Bad arguments refused before any statement (a zero id, an empty id list, an absent record)
//     fail with "Error: Bad input".
//
// Ownership: records passed in belong to the caller; an insert writes the new row id into the
// record it is given. Records and lists returned belong to the caller.
//
// Threads: every operation may be called from any number of tasks at once. No operation calls
// back into the caller while holding a lock, except GetData and GetDataPage, which call the
// visitor while the rows are read, and UpsertStatsCounter, which calls `test` inside the upsert:
// those callbacks must not call the data-access interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/column_types.h"
#include "dbs/records/counter.h"
#include "dbs/records/counter_set.h"
#include "dbs/records/data_point.h"
#include "dbs/records/dbs_rsrc_id.h"
#include "dbs/records/endpoint_spec.h"
#include "dbs/records/provider.h"
#include "dbs/records/prvdr_qry_smry.h"
#include "dbs/records/rsrc_id_def.h"
#include "dbs/records/tsdb_config.h"
#include "dbs/records/upserted_counters.h"
#include "pcommon/health_status.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/snapshot.h"
#include "statsprovider/text_types.h"

namespace peldor::dataaccess {

using dbs::DbID;

// Called by UpsertStatsCounter before a changed counter is written, with the provider id, the
// counter id found and the ids of the stored editions that matched.
using UpsertStatsCounterTest =
    std::function<void(DbID pid, DbID cntrId, std::span<const DbID> metasIds)>;

// Called once per data point, in result order: resource-address id, counter-edition id, time in
// epoch seconds, value.
using DataPointVisitor = std::function<void(DbID rsrcAddr, DbID cntrEd, int64_t tsSec, double val)>;

// Handed out by GetTimeToDropPartitionSecs and taken back by DropPartitionsIfExpired; callers
// never look inside. Null means no partition.
using PartitionToken = const void*;

struct TimeToDropPartition {
  int64_t seconds = 0;
  PartitionToken token = nullptr;
};

// What the acquisition-spec manager uses.
class AcqSpecDataInterface {
 public:
  virtual ~AcqSpecDataInterface() = default;

  // Count 1, or 0 with the rows-affected error when the spec does not exist; its endpoint links
  // go with it.
  virtual base::Result<int64_t> DeleteAcqSpecById(DbID id) = 0;
  // Every spec and every endpoint link.
  virtual base::Result<int64_t> DeleteAllAcqSpecs() = 0;
  // One spec with its endpoint ids; a missing spec is the no-rows error.
  virtual base::Result<dbs::AcqSpec> GetAcqSpecById(DbID id) = 0;
  // The specs whose id is above offsetID, ascending, at most `limit` (no limit when <= 0).
  virtual base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int limit, DbID offsetID) = 0;
  // Every spec, ascending id.
  virtual base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() = 0;
  // Stores a new spec with its endpoint links and writes the new id into acqSpec.Id. A spec equal
  // to a stored one in counters, resources, interval and user id is not stored: the stored id
  // comes back with the unique-conflict error.
  virtual base::Result<DbID> InsertAcqSpec(dbs::AcqSpec& acqSpec) = 0;
  // Replaces everything but the creation time of the spec acqSpec.Id, endpoint links included.
  virtual base::Error UpdateAcqSpec(const dbs::AcqSpec& acqSpec) = 0;
};

// What the counter-set manager uses.
class CntrSetDataInterface {
 public:
  virtual ~CntrSetDataInterface() = default;

  virtual base::Result<int64_t> DeleteAllCounterSets() = 0;
  // A missing set is the no-rows error.
  virtual base::Result<dbs::CounterSet> GetCounterSetByID(DbID id) = 0;
  // Every set, ascending id.
  virtual base::Result<std::vector<dbs::CounterSet>> GetCounterSets() = 0;
  // Stores a new set and writes its id into cntrset.Id; equal counters give the stored id and
  // the conflict error.
  virtual base::Result<DbID> InsertCounterSet(dbs::CounterSet& cntrset) = 0;
};

// What the communication manager uses: the push endpoints, each stored with its owner (a user
// id) that scopes every operation.
class CoreDBInterface {
 public:
  virtual ~CoreDBInterface() = default;

  // Deletes the listed endpoints of userID; other users' endpoints count as missing.
  virtual base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                                    std::span<const DbID> dbids) = 0;
  // Every endpoint, by owning user.
  virtual base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>>
  GetEndpointSpecs() = 0;
  // Stores a new endpoint of userID and writes its id into endpointSpec.Id; an equal one gives
  // the stored id and the conflict error.
  virtual base::Result<DbID> InsertEndpointSpec(std::string_view userID,
                                                dbs::EndpointSpec& endpointSpec) = 0;
  // Replaces the configuration of userID's endpoint endpointSpec.Id.
  virtual base::Error UpdateEndpointSpec(std::string_view userID,
                                         const dbs::EndpointSpec& endpointSpec) = 0;
};

// What the query controller uses.
class ProviderXQsmryDataInterface {
 public:
  virtual ~ProviderXQsmryDataInterface() = default;

  virtual base::Error DeletePrvdrQsmry(DbID pid, std::string_view qid) = 0;
  // Filtered by provider (when not 0) and query id (when not empty).
  virtual base::Result<std::vector<dbs::PrvdrQrySmry>> SelectPrvdrQsmry(DbID pid,
                                                                        std::string_view qid) = 0;
  // Inserts the summary, or replaces interval, hash and spec ids of the one stored for the same
  // provider and query id; returns the row id. An absent record, a set Id, a zero provider id or
  // interval, or an empty query id is bad input.
  virtual base::Result<DbID> UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) = 0;
};

class CoreDataAccessInterface : public AcqSpecDataInterface,
                                public CntrSetDataInterface,
                                public CoreDBInterface {
 public:
  virtual base::Error CloseCoreDB() = 0;
  virtual base::Result<int64_t> DeleteAllEndpointSpecs() = 0;
  // The schema revision read at open ("" for the cache).
  virtual std::string GetCoreDBRevision() = 0;
  virtual pcommon::HealthStatus GetCoreDatastoreHealth() = 0;
  // The database server's port (0 for the cache).
  virtual int64_t GetPortOfCoreDb() = 0;
};

class StateDataAccessInterface : public ProviderXQsmryDataInterface {
 public:
  virtual base::Error CloseSttDB() = 0;
  // Every counter with its editions and links, and every schema and definition; the count is
  // that of counters.
  virtual base::Result<int64_t> DeleteAllCounters() = 0;
  // Every provider, then every counter; the count is that of providers.
  virtual base::Result<int64_t> DeleteAllProviders() = 0;
  // Removes the counter's links to provider pid (all its links for cntrId 0), then the editions
  // and counters no provider links any more.
  virtual base::Error DeleteCounter(DbID pid, DbID cntrId) = 0;
  // Deletes the providers, then what no remaining provider uses; a count that differs from the
  // list's length comes with the row-not-found error.
  virtual base::Result<int64_t> DeleteProviders(std::span<const DbID> dbids) = 0;
  virtual base::Result<std::vector<std::string>> GetAllMetrics() = 0;
  virtual base::Result<std::vector<pcommon::RsrcType>> GetAllRsrcTypes() = 0;
  // A missing row is the no-rows error.
  virtual base::Result<dbs::CidMid> GetCidMidById(DbID metaId) = 0;
  // The editions linked to provider pid, by counter id.
  virtual base::Result<
      std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
  GetExpandedCounterMetadataSummarys(DbID pid) = 0;
  virtual int64_t GetPortOfStateDb() = 0;
  // An absent id, or one with an empty type or id value, is bad input; a missing provider is the
  // no-rows error.
  virtual base::Result<std::optional<dbs::Provider>> GetProvider(const pcommon::RsrcId* rsrcId) = 0;
  // pid 0 gives no provider and no error.
  virtual base::Result<std::optional<dbs::Provider>> GetProviderById(DbID pid) = 0;
  virtual base::Result<std::vector<dbs::Provider>> GetProviders() = 0;
  virtual base::Result<std::vector<dbs::RsrcIdDef>> GetRidsById(DbID ridsId) = 0;
  virtual std::string GetStateDBRevision() = 0;
  virtual pcommon::HealthStatus GetStateDatastoreHealth() = 0;
  // Stores a new provider and writes its id into provider.Id.
  virtual base::Error InsertProvider(dbs::Provider& provider) = 0;
  // Edition id to (counter id, edition number) of the counters matching each filter given.
  virtual base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric, const std::vector<std::string>& types) = 0;
  // cmpr is one of "<", "<=", "=", "<>", ">=", ">" or "" (no status filter); any other is bad
  // input.
  virtual base::Result<std::vector<dbs::CounterMetadata>> SelectCounterMetadata(
      bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
      const statsprovider::CounterEditionStatus& cntEdStatus) = 0;
  virtual base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                                 std::string_view cid,
                                                                 int64_t sinceSec) = 0;
  virtual base::Error UpdateEditionStatus(DbID pid, DbID metaId,
                                          const statsprovider::CounterEditionStatus& edSatus) = 0;
  virtual base::Error UpdateProviderMetadata(DbID pid, std::string_view metadata) = 0;
  virtual base::Error UpdateProviderTrackingSn(DbID pid, int64_t sn) = 0;
  // Records that provider pid offers the counter; returns the counter's id.
  virtual base::Result<DbID> UpsertStatsCounter(DbID pid,
                                                const statsprovider::StatsCounter& statsCounter,
                                                const UpsertStatsCounterTest& test) = 0;
  // Records that provider pid offers each counter of its list, as UpsertStatsCounter of each
  // would, and answers the handles of the stored editions: at once when the store can, else each
  // counter alone, its handles read back through SelectCidMids.
  virtual dbs::UpsertedCounters UpsertStatsCounters(
      DbID pid, std::span<const statsprovider::StatsCounter> counters) {
    if (std::optional<dbs::UpsertedCounters> stored = UpsertStatsCountersAtOnce(pid, counters)) {
      return std::move(*stored);
    }
    return dbs::upsertCounterByCounter(*this, pid, counters);
  }
  // Stores the whole list in one transaction that deletes nothing, so lists of several providers
  // may be stored side by side. None, with nothing stored, when the list would delete a link of
  // the provider, when the transaction failed, or when the store has no such way.
  virtual std::optional<dbs::UpsertedCounters> UpsertStatsCountersAtOnce(
      DbID /*pid*/, std::span<const statsprovider::StatsCounter> /*counters*/) {
    return std::nullopt;
  }
};

class TsDataAccessInterface {
 public:
  virtual ~TsDataAccessInterface() = default;

  // Calls preCloseChores, then closes the store.
  virtual base::Error CloseTsDB(const std::function<void()>& preCloseChores) = 0;
  virtual dbs::TsdbConfig Config() = 0;
  // Drops the oldest partition if it has expired; a null token does nothing.
  virtual void DropPartitionsIfExpired(PartitionToken ptr) = 0;
  virtual base::Error FlushBuffers() = 0;
  // GetDataPage without offset and limit.
  virtual base::Error GetData(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                              const std::vector<DbID>& cntredIds, int64_t tsStart,
                              int64_t tsEndExclusive, const DataPointVisitor& processDataPoint) = 0;
  // Visits the samples matching the given ids (an empty list does not filter), at or after
  // tsStart (when above 0) and before tsEndExclusive (unless INT64_MAX); ordered by time, address
  // and edition (a store may do so also without orderBy, and the time-series store does, so that
  // offset paging inside a second is stable); offset and limit apply when above 0.
  virtual base::Error GetDataPage(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                                  const std::vector<DbID>& cntredIds, int64_t tsStart,
                                  int64_t tsEndExclusive, int64_t offset, int limit,
                                  const DataPointVisitor& processDataPoint) = 0;
  virtual int64_t GetPortOfTsDb() = 0;
  // The resource ids of address raId; an empty list is a ghost address.
  virtual base::Result<std::vector<dbs::DbsRsrcId>> GetRsrcAddr(DbID raId) = 0;
  virtual TimeToDropPartition GetTimeToDropPartitionSecs() = 0;
  virtual std::string GetTsDBRevision() = 0;
  // Stores every value as a sample at `timestamp`; failures are counted and logged by the store.
  virtual void IngestSpData(base::Time timestamp,
                            const std::vector<statsprovider::Snapshot>& snapshots,
                            bool buffered) = 0;
  virtual base::Error InsertDataPoint(const dbs::DataPoint& dp) = 0;
  virtual int64_t RetentionTimeSec() = 0;
  virtual base::Result<std::vector<int64_t>> SelectRsrcAddrs(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds) = 0;
  virtual base::Result<std::vector<int64_t>> SelectRsrcAddrsPage(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds, int limit,
      int64_t offset) = 0;
  // False, and nothing changed, for a value that is not positive.
  virtual bool SetRetentionTime(int64_t retentionSecs) = 0;
};

class DataAccessInterface : public CoreDataAccessInterface,
                            public StateDataAccessInterface,
                            public TsDataAccessInterface {
 public:
  // Closes the core, state and time-series stores, each one that is open; one failure does not
  // stop the others.
  virtual base::Error CloseDBs() = 0;
  // HEALTHY when the core store and then the state store answer healthy.
  virtual pcommon::HealthStatus GetHealth() = 0;
};

}  // namespace peldor::dataaccess
