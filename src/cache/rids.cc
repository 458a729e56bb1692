/*
 * Turns lists of resource-id definitions into row ids of the state database and back. Writing goes
 * through upsertRids, which first resolves each definition to an id, then joins the sorted ids
 * into one text and stores that text as the schema. Looking up in getRidsId builds the same text
 * from stored ids and compares it as a whole, so both directions depend on rsrcIdDefsText giving
 * one spelling per set. Reading back takes the text apart inside SQL with a recursive query, which
 * the cleanup statement for unlisted definitions also uses.
 */
#include "cache/rids.h"

#include <algorithm>
#include <utility>

#include "base/json/encode.h"
#include "cache/cache.h"
#include "cache/logger.h"
#include "cache/sql_text.h"
#include "cache/sqlite_error.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

// The insert and the select below take their four values in the same order, because
// upsertResourceDefs passes one argument list for both. Reordering one statement alone would
// search for values under the wrong columns.
const std::string kInsertDef =
    "INSERT INTO rsrc_id_def (key_, type_, query_ops, parent) VALUES (?, ?, ?, ?)";
const std::string kSelectDef =
    "SELECT id FROM rsrc_id_def WHERE key_ = ? AND type_ = ? AND query_ops=? AND parent=?";
const std::string kInsertSchema = "INSERT INTO rsrc_id_schema (rsrc_id_defs) VALUES (?)";
const std::string kSelectSchema = "SELECT id FROM rsrc_id_schema WHERE rsrc_id_defs = ?";

}  // namespace

const std::vector<std::string>& rsrcIDDefCols() {
  // The vector is created on first use and deliberately not destroyed, so the reference stays
  // valid even while other static objects are torn down at exit.
  static const std::vector<std::string>* const cols =
      new std::vector<std::string>{"key_", "type_", "query_ops", "parent"};
  return *cols;
}

// Flattens the definitions row by row, four values each, so two definitions give eight arguments.
// The order must match rsrcIDDefCols(), since getRidsId pairs these values with a condition built
// from those columns.
Args genArgs(const std::vector<statsprovider::ResourceIDDef>& riddefs) {
  Args args;
  args.reserve(riddefs.size() * 4);
  for (const statsprovider::ResourceIDDef& d : riddefs) {
    args.emplace_back(d.Key);
    args.emplace_back(d.TypeInfo.Type.value);
    args.emplace_back(d.QueryOptions.value);
    args.emplace_back(d.Parent);
  }
  return args;
}

std::string rsrcIdDefsText(std::vector<int64_t> ids) {
  // The ids are sorted as numbers before they become text: 1000 and 999 give "999,1000", where
  // sorting strings would give the reverse. The list is taken by value, so the caller's order is
  // kept.
  std::sort(ids.begin(), ids.end());
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(ids[i]);
  }
  return out;
}

// Works inside the caller's transaction and stops at the first failure without returning any ids.
// Definitions inserted before the failure are not removed here, so undoing them is left to the
// rollback of that transaction.
base::Result<std::vector<int64_t>> upsertResourceDefs(
    CacheTx& tx, const std::vector<statsprovider::ResourceIDDef>& riddefs) {
  std::vector<int64_t> ids;
  ids.reserve(riddefs.size());
  for (const statsprovider::ResourceIDDef& d : riddefs) {
    const Args args{d.Key, d.TypeInfo.Type.value, d.QueryOptions.value, d.Parent};
    auto [id, err] = insertOrSelect(tx, kInsertDef, kSelectDef, args);
    if (err) {
      // A unique conflict is handed back without this log entry, while other failures are logged
      // together with the definition that caused them.
      if (!isUniqueConflict(err)) {
        Loggers().Logger().Error("Error inserting ResourceIDDef",
                                 plogger::Any("ResourceIDDef", base::json::Marshal(d).value),
                                 plogger::Err(err));
      }
      return {{}, err};
    }
    ids.push_back(id);
  }
  return {std::move(ids), {}};
}

// The text is stored and compared as it is given, so it must come from rsrcIdDefsText. "102,101"
// would become a second schema beside "101,102".
base::Result<DbID> upsertRsrcDefIDs(CacheTx& tx, const std::string& rsrcDefIDs) {
  return insertOrSelect(tx, kInsertSchema, kSelectSchema, {rsrcDefIDs});
}

base::Result<DbID> upsertRids(CacheTx& tx,
                              const std::vector<statsprovider::ResourceIDDef>& riddefs) {
  // Without this check an empty list would go on to store a schema with an empty id text, which
  // names no definition.
  if (riddefs.empty()) return {0, sqliteErrBadInput()};
  auto [ids, err] = upsertResourceDefs(tx, riddefs);
  if (err) {
    Loggers().Logger().Error("upsertRids() Error !!!", plogger::Err(err));
    return {0, err};
  }
  return upsertRsrcDefIDs(tx, rsrcIdDefsText(std::move(ids)));
}

// Looks up without writing, in two steps: one query fetches the ids of all the given definitions,
// a second finds the schema with exactly that id text. Ids may arrive in any order, because
// rsrcIdDefsText sorts them.
base::Result<DbID> getRidsId(DbOrDbTx db,
                             const std::vector<statsprovider::ResourceIDDef>& riddefs) {
  if (riddefs.empty()) return {0, sqliteErrBadInput()};
  const int n = static_cast<int>(riddefs.size());
  std::vector<int64_t> ids;
  // One condition covers all n definitions. The table's unique key lets a definition match at most
  // one row, so fewer than n ids means that something in the list is not stored.
  const std::string selectDefs =
      "SELECT id FROM rsrc_id_def WHERE " + SqliteWhereDNF(rsrcIDDefCols(), n);
  if (base::Error err = query(
          db,
          [&](const Scanner& row) {
            scannerInt64 id;
            base::Error e = id.scan(row);
            ids.push_back(id.val);
            return e;
          },
          selectDefs, genArgs(riddefs))) {
    return {0, err};
  }
  // A schema holding a definition that is stored nowhere is not stored either.
  if (static_cast<int>(ids.size()) != n) return {0, {}};
  // Stays 0 when the second query finds no row. That happens when the definitions exist but only
  // in other schemas, for example when 101 is asked for and only "101,102" is stored.
  DbID schemaId = 0;
  base::Error err = query(db,
                          [&](const Scanner& row) {
                            scannerInt64 id;
                            base::Error e = id.scan(row);
                            schemaId = id.val;
                            return e;
                          },
                          kSelectSchema, {rsrcIdDefsText(std::move(ids))});
  return {err ? 0 : schemaId, err};
}

// Each step cuts the text before the first comma into a row and keeps the rest. "101,102" starts
// as "101,102,", gives "101" with "102," left, then "102" with nothing left, which ends the
// recursion. The added comma lets the last id be cut like the others, and the final condition
// drops the empty seed row. In SQLite, substr from position 0 returns one character less than the
// length asked for, which leaves the comma out. The where text follows the table name directly, so
// it needs a leading space.
std::string splitRsrcIdDefs(const std::string& where) {
  return "WITH split (rsrc_id_defs, str) AS "
         "(SELECT '', rsrc_id_defs || ',' FROM rsrc_id_schema" +
         where +
         " UNION ALL SELECT "
         "substr(str, 0, instr(str, ',')), "
         "substr(str, instr(str, ',')+1) "
         "FROM split WHERE str) "
         "SELECT rsrc_id_defs FROM split WHERE rsrc_id_defs";
}

// The inner count is 0 for a definition found in no id list, and also when there are no schemas at
// all. Schemas refer to definitions only through text, so no foreign key stops this statement. Run
// it after unused schemas are gone, or their lists still hold definitions back.
const std::string kDeleteUnlistedRsrcIdDefs =
    "DELETE FROM rsrc_id_def AS rd WHERE 0=(SELECT COUNT(*) FROM rsrc_id_schema AS rs WHERE "
    "rd.id IN (" +
    splitRsrcIdDefs("") + "))";

// The id is bound inside the split, where it selects the one schema to take apart. An unknown id
// leaves the split empty, so the result is an empty list without an error. The definitions come
// back by ascending row id and not in the order they were once passed in.
base::Result<std::vector<dbs::RsrcIdDef>> Cache::GetRidsById(DbID ridsID) {
  static const std::string sqlcmd =
      "SELECT rd.id, rd.key_, rd.type_, rd.query_ops, rd.parent FROM rsrc_id_def rd WHERE rd.id "
      "IN (" +
      splitRsrcIdDefs(" WHERE id=?") + ") ORDER BY rd.id";
  std::vector<dbs::RsrcIdDef> defs;
  base::Error err = query(*stateDB_,
                          [&](const Scanner& row) {
                            dbs::RsrcIdDef d;
                            std::string type;
                            base::Error e = row.Scan(&d.Id, &d.Key, &type, &d.QueryOps, &d.Parent);
                            d.RsrcType = pcommon::RsrcType(std::move(type));
                            defs.push_back(std::move(d));
                            return e;
                          },
                          sqlcmd, {ridsID});
  if (err) return {{}, err};
  return {std::move(defs), {}};
}

base::Result<std::vector<pcommon::RsrcType>> Cache::GetAllRsrcTypes() {
  // Reads the definition table alone, so a type counts as present even if no schema lists its
  // definition any more. Types shared by several definitions appear once.
  static const std::string sqlcmd = "SELECT DISTINCT (type_) type_ FROM rsrc_id_def ORDER BY type_";
  std::vector<pcommon::RsrcType> types;
  base::Error err = query(*stateDB_,
                          [&](const Scanner& row) {
                            std::string type;
                            base::Error e = row.Scan(&type);
                            types.emplace_back(std::move(type));
                            return e;
                          },
                          sqlcmd, {});
  if (err) {
    Loggers().Logger().Error("GetAllRsrcTypes error", plogger::String("sqlcmd", sqlcmd),
                             plogger::Err(err));
    return {{}, err};
  }
  return {std::move(types), {}};
}

}  // namespace peldor::cache
