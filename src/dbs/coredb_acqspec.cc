// The acquisition-spec operations of CoreDB.
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "dbs/coredb.h"
#include "dbs/coredb_tables.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/dbpq/dbpq_tx.h"
#include "dbs/records/logger.h"
#include "pcommon/fss.h"

namespace peldor::dbs {
namespace {

// base::Time counts nanoseconds in 64 bits, so it spans the years 1677 to 2262; a number of
// seconds outside that span would wrap around into another time.
constexpr int64_t kMaxEpochSecs = std::numeric_limits<int64_t>::max() / 1'000'000'000;

// Both bounds are 9223372036 s, so that value passes and 9223372037 does not. The value is
// compared as it stands, never negated or multiplied, so even the lowest int64 can be tested
// without overflow.
bool epochSecsFit(int64_t secs) { return secs >= -kMaxEpochSecs && secs <= kMaxEpochSecs; }

// The conversion to nanoseconds multiplies by 1e9 without a check, so the number must have passed
// epochSecsFit first.
base::Time timeOfEpochSecs(int64_t secs) { return base::Time(std::chrono::seconds(secs)); }

// Rounds towards the past, not towards zero: a stored time half a second before the epoch gives
// -1, where a plain cast would give 0.
int64_t epochSecsOfTime(base::Time t) {
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

bool endpointLinksOn() { return pcommon::IsFSSEnabled(pcommon::PELDOR_SRE_HEALTH); }

// True only for the conflict that insertAcqSpec builds itself. A unique violation raised by the
// server carries another code, and an error of another type gives null here.
bool isInsertConflict(const base::Error& err) {
  const DbpqError* e = err.As<DbpqError>();
  return e != nullptr && e->code == kCodeInsertUniqueConflict;
}

// Placeholders $1 to $8 take the values of columnArgs with the creation time, and $9 takes the
// marker. Only a conflict writes $9, into the devnull of the row already stored. The string is
// built on first use and never freed, so it stays valid during program exit.
const std::string& insertAcqSpecSql() {
  static const std::string* const sql = new std::string(acqSpecTable()
                                                            .InsertOrSet()
                                                            .Cols2insertValsExpr(1)
                                                            .USet(USetPhrase({"devnull"}, 9))
                                                            .Returning("id,devnull"));
  return *sql;
}

// The id is $1 and the seven columns follow as $2 to $8, in the order columnArgs gives them.
// created_ts is left out, so an update cannot change it.
const std::string& updateAcqSpecSql() {
  static const std::string* const sql =
      new std::string(acqSpecTable()
                          .Update()
                          .USet(USetPhrase({"counters", "resources", "interval_millis", "userid",
                                            "expiration_ts", "memo", "modified_ts"},
                                           2))
                          .Where("id=$1")
                          .Any());
  return *sql;
}

// Links (specId, endpointId) for every id, in the order given; the count is not checked.
base::Error insertLinks(DbpqOrTx& db, DbID specId, const std::vector<DbID>& endpointIds) {
  // An INSERT without any row of values is not valid SQL, so nothing is sent.
  if (endpointIds.empty()) return {};
  std::string sqlcmd = acqSpecXEndpointTable()
                           .Insert()
                           .Cols2insertValsExpr(static_cast<int>(endpointIds.size()))
                           .Any();
  SqlArgs args;
  args.reserve(2 * endpointIds.size());
  // The arguments lie flat, row by row: spec 5 with endpoints 8 and 9 gives 5, 8, 5, 9.
  for (DbID endpointId : endpointIds) {
    args.emplace_back(specId);
    args.emplace_back(endpointId);
  }
  return db.exec(0, sqlcmd, args).err;
}

// Whether the spec's numbers fit their column forms: the interval in milliseconds and the
// three times as points in time.
bool columnsFit(const AcqSpec& spec) {
  // columnArgs multiplies the interval by 1000, so the limit is 9223372036854775 s; one second
  // more would overflow a signed integer.
  constexpr int64_t kMaxIntervalSecs = std::numeric_limits<int64_t>::max() / 1000;
  return spec.IntervalSecs >= -kMaxIntervalSecs && spec.IntervalSecs <= kMaxIntervalSecs &&
         epochSecsFit(spec.Expiration) && epochSecsFit(spec.CreatedAt) &&
         epochSecsFit(spec.ModifiedAt);
}

// The spec's columns in insert order, from counters to modified_ts, minus created_ts for an
// update. The spec's numbers must fit (columnsFit).
SqlArgs columnArgs(const AcqSpec& spec, bool withCreated) {
  SqlArgs args;
  // Gives eight values with the creation time and seven without. The ninth place is for what the
  // caller adds: the marker at the end, or the id in front.
  args.reserve(9);
  args.emplace_back(acqSpecCountersJSON(spec.Counters));
  args.emplace_back(acqSpecResourcesJSON(spec.Resources));
  args.emplace_back(spec.IntervalSecs * 1000);
  args.emplace_back(spec.UserID);
  args.emplace_back(timeOfEpochSecs(spec.Expiration));
  args.emplace_back(spec.Memo);
  if (withCreated) args.emplace_back(timeOfEpochSecs(spec.CreatedAt));
  args.emplace_back(timeOfEpochSecs(spec.ModifiedAt));
  return args;
}

}  // namespace

// 23503 is PostgreSQL's state for a foreign key violation, here a link to an endpoint that does
// not exist. UpdateAcqSpec calls this after a success too.
void CoreDB::countForeignKeyViolation(const base::Error& err) {
  if (SqlState(err) == "23503") tele_.cntForeignKeyViolationAcqSpecEndPts.fetch_add(1);
}

// With withLinks, db must be a transaction, because the spec and its links are separate
// statements. On a conflict the result holds both the stored row's id and an error.
base::Result<DbID> CoreDB::insertAcqSpec(DbpqOrTx& db, const AcqSpec& spec, bool withLinks) {
  const int64_t marker = drawDevnullMarker();
  SqlArgs args = columnArgs(spec, true);
  args.emplace_back(marker);
  const std::string& sqlcmd = insertAcqSpecSql();
  idDevnull returned;
  base::Error err =
      db.queryRow([&](const Scanner& row) { return returned.scan(row); }, sqlcmd, args);
  if (err) return {0, err};
  // A conflict makes the statement write this call's marker into the existing row and return it. A
  // newly inserted row returns another value.
  if (returned.devnull == marker) {
    tele_.cntConflictAcqSpecs.fetch_add(1);
    Logger().Warn("Conflicting AcqSpec ID returned. No new AcqSpec was inserted.");
    return {returned.id, newDbpqError(kCodeInsertUniqueConflict, {}, sqlcmd)};
  }
  // Reached only for a new row, so a conflicting insert leaves the links of the stored spec alone.
  if (withLinks && spec.EndpointSpecIDs) {
    std::vector<DbID> ids(spec.EndpointSpecIDs->begin(), spec.EndpointSpecIDs->end());
    if (base::Error e = insertLinks(db, returned.id, ids)) return {0, e};
  }
  return {returned.id, {}};
}

base::Result<DbID> CoreDB::InsertAcqSpec(AcqSpec& spec) {
  if (!columnsFit(spec)) return {0, dbpqErrBadInput()};
  base::Result<DbID> res;
  // Without links there is just one statement, which is atomic by itself and needs no transaction.
  if (!endpointLinksOn()) {
    res = insertAcqSpec(*dbpq_, spec, false);
  } else {
    base::Error err = xactFunc(*dbpq_, [&](DbpqTx& tx) {
      res = insertAcqSpec(tx, spec, true);
      // Returning the error makes xactFunc roll back, which also undoes the marker that a conflict
      // wrote into the stored row.
      return res.err;
    });
    if (err) {
      countForeignKeyViolation(err);
      // The id of a conflict names a row that was there before and outlives the rollback. After
      // any other failure res may hold the id of a row that was rolled back, so it is cleared.
      if (!isInsertConflict(err)) res.value = 0;
      res.err = err;
    }
  }
  if (!res.err) spec.Id = res.value;
  return res;
}

base::Error CoreDB::updateAcqSpec(DbpqOrTx& db, const AcqSpec& spec, bool withLinks) {
  SqlArgs args = columnArgs(spec, false);
  // The statement expects the id as $1, ahead of the column values.
  args.insert(args.begin(), SqlArg(spec.Id));
  // Exactly one row must change, so a missing spec ends the call before its links are touched.
  if (base::Error err = db.exec(1, updateAcqSpecSql(), args).err) return err;
  if (!withLinks) return {};

  static const std::string* const selectLinks = new std::string(
      acqSpecXEndpointTable().Select().Cols("endpoint_id").Where("acq_spec_id=$1").Any());
  scannerInt64s current;
  if (base::Error err = db.query([&](const Scanner& row) { return current.scan(row); },
                                 *selectLinks, {spec.Id})) {
    return err;
  }
  // An absent set counts as an empty one, so the update then removes every link of the spec.
  const std::set<DbID> wanted = spec.EndpointSpecIDs.value_or(std::set<DbID>{});
  // Only the difference is written: stored {1, 2} and wanted {2, 3} adds 3, removes 1 and leaves
  // the row of 2 untouched.
  std::vector<DbID> toAdd;
  for (DbID id : wanted) {
    if (!ContainsDbID(current.vals, id)) toAdd.push_back(id);
  }
  std::vector<DbID> toRemove;
  for (DbID id : current.vals) {
    if (!wanted.contains(id)) toRemove.push_back(id);
  }
  if (base::Error err = insertLinks(db, spec.Id, toAdd)) return err;
  if (toRemove.empty()) return {};
  // Numbering starts at $2 because $1 is the spec id.
  SqlFragment in = WhereIN("endpoint_id", static_cast<int>(toRemove.size()), 2);
  SqlArgs removeArgs = DbIDs2interfaces(toRemove);
  removeArgs.insert(removeArgs.begin(), SqlArg(spec.Id));
  return deleteWhere(db, static_cast<int64_t>(toRemove.size()), acqSpecXEndpointTable(),
                     "acq_spec_id=$1 AND " + in.text, removeArgs)
      .err;
}

base::Error CoreDB::UpdateAcqSpec(const AcqSpec& spec) {
  if (spec.Id == 0 || !columnsFit(spec)) return dbpqErrBadInput();
  base::Error err;
  if (!endpointLinksOn()) {
    err = updateAcqSpec(*dbpq_, spec, false);
  } else {
    err = xactFunc(*dbpq_, [&](DbpqTx& tx) { return updateAcqSpec(tx, spec, true); });
    countForeignKeyViolation(err);
  }
  return rowCountAsRowIdNotPresent(err);
}

base::Result<std::vector<AcqSpec>> CoreDB::selectAcqSpecs(
    const std::function<void(SqlCmd&)>& clause, const SqlArgs& args, bool byId) {
  // Read once, so that the statement and the scan below agree on nine or ten columns even if the
  // switch changes meanwhile.
  const bool withLinks = endpointLinksOn();
  std::string sqlcmd;
  if (!withLinks) {
    SqlCmd cmd = acqSpecTable().Select().Cols("*");
    clause(cmd);
    sqlcmd = cmd.Any();
  } else {
    SqlCmd innerCmd = acqSpecXEndpointTable()
                          .Select()
                          .Cols("acq_spec_id")
                          .Cols("array_agg(endpoint_id) as endpoint_spec_ids");
    // Aggregates the links of one spec only. It shares $1 with the outer clause, so byId requires
    // the first argument to be the spec id, not a page offset.
    if (byId) innerCmd.Where("acq_spec_id=$1");
    innerCmd.GroupBy({"acq_spec_id"});
    const TableModel inner(
        {.name = "(" + innerCmd.Any() + ") as", .alias = "inner_tbl", .colId = "acq_spec_id"});
    // The right join keeps specs without links; their endpoint_spec_ids is NULL, which the
    // optional in the scan takes up.
    SqlCmd cmd = inner.Select()
                     .ColsTbl(acqSpecTable(), "*")
                     .Cols("endpoint_spec_ids")
                     .Join(acqSpecTable(), "id", "=", "acq_spec_id", joinType::kRightJoin);
    clause(cmd);
    sqlcmd = cmd.Any();
  }

  std::vector<AcqSpec> specs;
  const RowScan scan = [&](const Scanner& row) -> base::Error {
    AcqSpec spec;
    std::string counters;
    std::string resources;
    int64_t intervalMillis = 0;
    base::Time expiration{};
    base::Time created{};
    base::Time modified{};
    std::optional<std::vector<int64_t>> endpointIds;
    base::Error e = withLinks
                        ? row.Scan(&spec.Id, &counters, &resources, &intervalMillis, &spec.UserID,
                                   &expiration, &spec.Memo, &created, &modified, &endpointIds)
                        : row.Scan(&spec.Id, &counters, &resources, &intervalMillis, &spec.UserID,
                                   &expiration, &spec.Memo, &created, &modified);
    if (e) return e;
    spec.Counters = acqSpecCountersFromJSON(counters);
    spec.Resources = acqSpecResourcesFromJSON(resources);
    spec.IntervalSecs = intervalMillis / 1000;
    spec.Expiration = epochSecsOfTime(expiration);
    spec.CreatedAt = epochSecsOfTime(created);
    spec.ModifiedAt = epochSecsOfTime(modified);
    spec.Internal = IsInternalUserID(spec.UserID);
    if (withLinks) {
      // With links on the set is present even when empty; with links off it stays absent, meaning
      // not read.
      spec.EndpointSpecIDs.emplace();
      if (endpointIds) spec.EndpointSpecIDs->insert(endpointIds->begin(), endpointIds->end());
    }
    specs.push_back(std::move(spec));
    return {};
  };
  // queryRow reports an error when no row matches, which lets GetAcqSpecById call front() on the
  // result; query gives an empty vector.
  base::Error err = byId ? dbpq_->queryRow(scan, sqlcmd, args) : dbpq_->query(scan, sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(specs), {}};
}

base::Result<AcqSpec> CoreDB::GetAcqSpecById(DbID id) {
  if (id == 0) return {{}, dbpqErrBadInput()};
  auto [specs, err] = selectAcqSpecs([](SqlCmd& cmd) { cmd.Where("id=$1"); }, {id}, true);
  if (err) return {{}, err};
  return {std::move(specs.front()), {}};
}

base::Result<std::vector<AcqSpec>> CoreDB::GetAcqSpecs() {
  return selectAcqSpecs([](SqlCmd& cmd) { cmd.OrderBy({"id"}); }, {}, false);
}

// The offset is the last id already seen, not a number of rows to skip. A limit of zero or less
// returns all the remaining rows.
base::Result<std::vector<AcqSpec>> CoreDB::GetAcqSpecPaginated(int limit, DbID offset) {
  return selectAcqSpecs(
      [limit](SqlCmd& cmd) {
        cmd.Where("id>$1").OrderBy({"id"});
        if (limit > 0) cmd.Limit(limit);
      },
      {offset}, false);
}

base::Result<int64_t> CoreDB::DeleteAcqSpecById(DbID id) {
  const DbID ids[] = {id};
  return deleteByIds(*dbpq_, acqSpecTable(), ids);
}

base::Result<int64_t> CoreDB::DeleteAllAcqSpecs() { return deleteAllRows(*dbpq_, acqSpecTable()); }

}  // namespace peldor::dbs
