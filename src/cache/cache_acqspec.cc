/*
 * Stores AcqSpec records in SQLite and reads them back, with their endpoint ids kept as rows of a
 * link table. Inserts and updates encode the spec first, then write its row and its links inside
 * one transaction, so both change or neither does. The reads share one SELECT shape that folds the
 * links into comma-separated text, and scanAcqSpec turns each row back into a spec. Inserting an
 * equal spec yields the stored row's id together with the conflict error, so callers must look at
 * both halves of that result.
 */
#include <limits>
#include <set>
#include <utility>

#include "base/gofmt/strconv.h"
#include "base/strings/strings.h"
#include "cache/cache.h"
#include "cache/core_json.h"
#include "cache/logger.h"
#include "cache/sqlite_error.h"
#include "cache/statements.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

const std::string kInsertWithoutId =
    "INSERT INTO acq_spec (counters, resources, interval_millis, userid, expiration_ts, "
    "memo, internal, created_ts, modified_ts) VALUES (?,?,?,?,?,?,?,?,?)";
const std::string kInsertWithId =
    "INSERT INTO acq_spec (counters, resources, interval_millis, userid, "
    "expiration_ts, memo, internal, created_ts, modified_ts, id) VALUES (?,?,?,?,?,?,?,?,?,?)";
const std::string kSelectConflict =
    "SELECT id FROM acq_spec WHERE counters = ? AND resources = ? AND interval_millis = ? AND "
    "userid = ?";
const std::string kInsertLink =
    "INSERT INTO acq_spec_X_endpoint (acq_spec_id,endpoint_id) VALUES (?,?)";
const std::string kUpdate =
    "UPDATE acq_spec SET counters = ?, resources = ?, interval_millis = ?, userid = ?, "
    "expiration_ts = ?, memo = ?, modified_ts = ? WHERE id = ?";
const std::string kDeleteLinks = "DELETE FROM acq_spec_X_endpoint WHERE acq_spec_id = ?";

// Ends inside an open subquery; the statements below add its FROM part and the closing ") ON". The
// LEFT JOIN keeps specs without links, and IFNULL gives them an empty string, which
// parseEndpointIds reads as no ids. The column order must match the Scan call in scanAcqSpec.
const std::string kSelectHead =
    "SELECT acqs.id, acqs.counters, acqs.resources, acqs.interval_millis, "
    "acqs.expiration_ts, acqs.memo, acqs.internal, acqs.created_ts, acqs.modified_ts, "
    "acqs.userid, "
    "IFNULL(endpoint_spec_ids, '') as endpoint_spec_ids "
    "FROM acq_spec acqs LEFT JOIN ( "
    "SELECT acq_spec_id, GROUP_CONCAT(endpoint_id) as endpoint_spec_ids ";
const std::string kLinksAll =
    "FROM (SELECT acq_spec_id, endpoint_id FROM acq_spec_X_endpoint ORDER BY endpoint_id) "
    "GROUP BY acq_spec_id ORDER BY acq_spec_id ";
const std::string kSelectAll =
    kSelectHead + kLinksAll + ") ON (acqs.id=acq_spec_id) ORDER BY acqs.id";
// Takes the id twice, first to narrow the subquery and then to pick the spec. With no links the
// ungrouped aggregate still yields one row, but its acq_spec_id is NULL and joins nothing, so the
// spec is still found.
const std::string kSelectById =
    kSelectHead +
    "FROM (SELECT acq_spec_id, endpoint_id FROM acq_spec_X_endpoint WHERE acq_spec_id = ? ORDER "
    "BY endpoint_id) ) ON (acqs.id=acq_spec_id) WHERE id=?";
const std::string kSelectPageLimited =
    kSelectHead + kLinksAll +
    ") ON (acqs.id=acq_spec_id) WHERE acqs.id > ? ORDER BY acqs.id LIMIT ?";
const std::string kSelectAfter =
    kSelectHead + kLinksAll + ") ON (acqs.id=acq_spec_id) WHERE acqs.id > ? ORDER BY acqs.id";

// The columns every write of a spec binds, in the statements' order.
struct specColumns {
  std::string counters;
  std::string resources;
  int64_t intervalMillis = 0;
};

// Encodes the two JSON columns and the interval; an interval whose milliseconds do not fit is
// refused, as it would wrap into another interval.
base::Result<specColumns> encodeSpec(const dbs::AcqSpec& spec) {
  // Dividing rounds down to 9223372036854775 seconds, and that times 1000 is 9223372036854775000,
  // which still fits in int64_t. One second more would overflow.
  constexpr int64_t kMaxSecs = std::numeric_limits<int64_t>::max() / 1000;
  if (spec.IntervalSecs > kMaxSecs || spec.IntervalSecs < -kMaxSecs) {
    return {{}, sqliteErrBadInput()};
  }
  return {{dbs::acqSpecCountersJSON(spec.Counters), dbs::acqSpecResourcesJSON(spec.Resources),
           spec.IntervalSecs * 1000},
          {}};
}

// An absent set and an empty one both write no rows, so an empty set reads back as absent.
base::Error insertLinks(CacheTx& tx, DbID specId, const std::optional<std::set<DbID>>& ids) {
  if (!ids) return {};
  for (DbID endpointId : *ids) {
    if (base::Error err = insertRow(tx, kInsertLink, {specId, endpointId}).err) return err;
  }
  return {};
}

// Assigns out only after the last piece parses, so blank text or a failed conversion leaves it
// untouched. For "3,7" the first pass takes "3" and moves start to 2; the second finds no comma,
// takes "7" and stops.
base::Error parseEndpointIds(std::string_view text, std::optional<std::set<DbID>>& out) {
  text = base::strings::TrimSpace(text);
  if (text.empty()) return {};
  std::set<DbID> ids;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    auto [id, err] = base::gofmt::ParseInt(piece, 10, 64);
    if (err) {
      Loggers().Logger().Error("Error while string to int conversion of Endpoint IDs",
                               plogger::Err(err));
      return err;
    }
    ids.insert(id);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  out = std::move(ids);
  return {};
}

base::Error scanAcqSpec(const Scanner& row, dbs::AcqSpec& spec) {
  std::string counters, resources, internal, endpointIds;
  int64_t intervalMillis = 0;
  epochSecs expiration, created, modified;
  if (base::Error err =
          row.Scan(&spec.Id, &counters, &resources, &intervalMillis, &expiration, &spec.Memo,
                   &internal, &created, &modified, &spec.UserID, &endpointIds)) {
    return err;
  }
  if (base::Error err = decodeSpecCounters(counters, spec.Counters)) return err;
  if (base::Error err = decodeSpecResources(resources, spec.Resources)) return err;
  if (base::Error err = parseEndpointIds(endpointIds, spec.EndpointSpecIDs)) return err;
  // Exact for values written by encodeSpec, which are whole multiples of 1000; a stored 1500 would
  // come back as 1.
  spec.IntervalSecs = intervalMillis / 1000;
  spec.Expiration = expiration.v;
  spec.CreatedAt = created.v;
  spec.ModifiedAt = modified.v;
  spec.Internal = internal == "true";
  return {};
}

}  // namespace

base::Result<DbID> Cache::InsertAcqSpec(dbs::AcqSpec& acqSpec) {
  return insertAcqSpec(acqSpec, keepCallerIds_);
}

base::Result<DbID> Cache::insertAcqSpec(dbs::AcqSpec& acqSpec, bool withId) {
  auto [cols, encErr] = encodeSpec(acqSpec);
  if (encErr) return {0, encErr};
  // Counters and resources are bound as blobs here and in the conflict lookup. SQLite never treats
  // a BLOB as equal to a TEXT value, so mixing the two would make the lookup miss the row.
  Args args{Blob{cols.counters},
            Blob{cols.resources},
            cols.intervalMillis,
            acqSpec.UserID,
            acqSpec.Expiration,
            acqSpec.Memo,
            std::string(acqSpec.Internal ? "true" : "false"),
            acqSpec.CreatedAt,
            acqSpec.ModifiedAt};
  if (withId) args.emplace_back(acqSpec.Id);

  DbID id = 0;
  base::Error err = xactFunc(*coreDB_, [&](CacheTx& tx) -> base::Error {
    auto [newId, insErr] = insertRow(tx, withId ? kInsertWithId : kInsertWithoutId, args);
    if (isUniqueConflict(insErr)) {
      Loggers().Logger().Warn("Conflicting AcqSpec ID returned. No new AcqSpec was inserted.");
      scannerInt64 existing;
      // The first four arguments are the lookup key: counters, resources, interval and user. id
      // lives outside the lambda, so it reaches the caller even though an error is returned.
      base::Error lookErr = queryRow(
          tx, [&](const Scanner& row) { return existing.scan(row); }, kSelectConflict,
          Args(args.begin(), args.begin() + 4));
      id = lookErr ? 0 : existing.val;
      return lookErr ? lookErr : insErr;
    }
    if (insErr) return insErr;
    if (base::Error linkErr = insertLinks(tx, newId, acqSpec.EndpointSpecIDs)) return linkErr;
    id = newId;
    return {};
  });
  if (!err) acqSpec.Id = id;
  return {id, err};
}

// Replaces the link rows rather than merging them, so a spec passed without EndpointSpecIDs loses
// its links. The internal and created_ts columns are not in the statement and keep their stored
// values.
base::Error Cache::UpdateAcqSpec(const dbs::AcqSpec& acqSpec) {
  auto [cols, encErr] = encodeSpec(acqSpec);
  if (encErr) return encErr;
  base::Error err = xactFunc(*coreDB_, [&](CacheTx& tx) -> base::Error {
    // The expected count of 1 makes an unknown id fail here, before the links are deleted or
    // inserted.
    if (base::Error e =
            exec(tx, 1, kUpdate,
                 {Blob{cols.counters}, Blob{cols.resources}, cols.intervalMillis, acqSpec.UserID,
                  acqSpec.Expiration, acqSpec.Memo, acqSpec.ModifiedAt, acqSpec.Id})
                .err) {
      return e;
    }
    if (base::Error e = exec(tx, -1, kDeleteLinks, {acqSpec.Id}).err) return e;
    return insertLinks(tx, acqSpec.Id, acqSpec.EndpointSpecIDs);
  });
  if (isSqliteErrorErr(err, errRowsAffectedUnexpected().Text())) return sqliteErrRowIDNotPresent();
  return err;
}

base::Result<int64_t> Cache::DeleteAcqSpecById(DbID id) {
  return exec(*coreDB_, 1, "DELETE FROM acq_spec WHERE id = ?", {id});
}

base::Result<int64_t> Cache::DeleteAllAcqSpecs() {
  return exec(*coreDB_, -1, "DELETE FROM acq_spec", {});
}

base::Result<std::vector<dbs::AcqSpec>> Cache::selectAcqSpecs(const std::string& sqlcmd,
                                                              const Args& args) {
  std::vector<dbs::AcqSpec> specs;
  base::Error err = query(
      *coreDB_,
      [&](const Scanner& row) {
        dbs::AcqSpec spec;
        base::Error e = scanAcqSpec(row, spec);
        if (!e) specs.push_back(std::move(spec));
        return e;
      },
      sqlcmd, args);
  // A row that fails to decode fails the whole read: the specs already gathered are dropped and
  // the caller gets an empty list with the error.
  if (err) {
    Loggers().Logger().Error("GetAcqSpecs error", plogger::String("sqlcmd", sqlcmd),
                             plogger::Err(err));
    return {{}, err};
  }
  return {std::move(specs), {}};
}

base::Result<std::vector<dbs::AcqSpec>> Cache::GetAcqSpecs() {
  return selectAcqSpecs(kSelectAll, {});
}

// offsetID is exclusive, so the last id of one page is passed to get the next: with ids 101 to
// 105, limit 3 and offset 103 give 104 and 105. A limit of 0 means no limit, and a negative one
// has the same effect because SQLite treats a negative LIMIT as unbounded.
base::Result<std::vector<dbs::AcqSpec>> Cache::GetAcqSpecPaginated(int limit, DbID offsetID) {
  if (limit != 0) return selectAcqSpecs(kSelectPageLimited, {offsetID, int64_t{limit}});
  if (offsetID != 0) return selectAcqSpecs(kSelectAfter, {offsetID});
  return selectAcqSpecs(kSelectAll, {});
}

base::Result<dbs::AcqSpec> Cache::GetAcqSpecById(DbID id) {
  dbs::AcqSpec spec;
  base::Error err = queryRow(*coreDB_, [&](const Scanner& row) { return scanAcqSpec(row, spec); },
                             kSelectById, {id, id});
  if (err) {
    Loggers().Logger().Error("GetAcqSpecById error", plogger::String("sqlcmd", kSelectById),
                             plogger::Err(err));
    return {{}, err};
  }
  return {std::move(spec), {}};
}

}  // namespace peldor::cache
