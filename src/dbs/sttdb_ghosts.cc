/*
 * Deletes unreferenced catalogue rows in a cascade in which the row count of one statement decides
 * whether the next one runs. The order follows the references from links to metadata, counters,
 * schemas and definitions, because a row falls free only once the rows that point to it are gone.
 * Each helper runs one statement, adds its count to a telemetry counter, logs it and hands count
 * and error back to the entry point. Nothing is kept between calls.
 */
#include "dbs/sttdb_ghosts.h"

#include <string>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Inside the subquery the bare name counter_metadata is the link's column, since the outer table
// is known only by its alias cm.
constexpr const char* kSqlGhostMetas =
    "DELETE FROM counter_metadata cm WHERE 0=(SELECT COUNT(*) FROM provider_x_cntrmeta pc WHERE "
    "counter_metadata=cm.id)";
constexpr const char* kSqlGhostCntrs =
    "DELETE FROM counter c WHERE 0=(SELECT COUNT(*) FROM counter_metadata cm WHERE "
    "counter=c.id)";
constexpr const char* kSqlGhostRidss =
    "DELETE FROM rsrc_id_schema rs WHERE 0=(SELECT COUNT(*) FROM counter c WHERE rids=rs.id)";
// A schema keeps its definitions in an array, hence ANY. A definition shared by two schemas stays
// until both are gone.
constexpr const char* kSqlGhostRiddefs =
    "DELETE FROM rsrc_id_def rd WHERE 0=(SELECT COUNT(*) FROM rsrc_id_schema rs WHERE "
    "rd.id=ANY(rsrc_id_defs))";

// The count can be above zero together with an error, for example when fewer links were deleted
// than expected.
struct sweepStep {
  int64_t deleted = 0;
  base::Error err;
};

// Runs one deletion of any number of rows, counts and logs it.
sweepStep sweep(DbpqOrTx& dbtx, const char* sqlcmd, teleCounter& counter, const char* msg) {
  auto [n, err] = dbtx.exec(-1, sqlcmd);
  teleAdd(counter, n);
  if (err) {
    Logger().Error(msg, plogger::Int("deleted", n), plogger::Err(err),
                   plogger::String("sqlcmd", sqlcmd));
  } else {
    Logger().Debug(msg, plogger::Int("deleted", n), plogger::String("sqlcmd", sqlcmd));
  }
  return {n, err};
}

// Deletes the provider's links to these editions; every id must name one link.
sweepStep sweepLinks(DbpqOrTx& dbtx, DbID pid, std::span<const DbID> metasIds2del,
                     teleCounter& counter) {
  // Placeholders start at $2 because $1 is the pid; two ids give ($2,$3).
  const SqlFragment in = WhereIN("counter_metadata", static_cast<int>(metasIds2del.size()), 2);
  const std::string sqlcmd = "DELETE FROM provider_x_cntrmeta pc WHERE pid=$1  AND  " + in.text;
  SqlArgs args{pid};
  for (DbID id : metasIds2del) args.emplace_back(id);
  // The ids must be distinct: a repeated id raises this number but matches its row only once, and
  // the mismatch would end the sweep with an error.
  const auto expected = static_cast<int64_t>(metasIds2del.size());
  auto [n, err] = dbtx.exec(expected, sqlcmd, args);
  teleAdd(counter, n);
  constexpr const char* kMsg = "delete(PxC-rows)";
  if (!err) {
    Logger().Debug(kMsg, plogger::Int("deleted", n), plogger::Int("expected", expected),
                   plogger::String("sqlcmd", sqlcmd));
  } else {
    // A link the caller expected may have gone with a concurrent sweep: worth a warning only.
    const plogger::Level level = isDbpqErrorErr(err, kRowsAffectedUnexpectedText)
                                     ? plogger::Level::Warn
                                     : plogger::Level::Error;
    const plogger::Field fields[] = {plogger::Int("deleted", n), plogger::Int("expected", expected),
                                     plogger::Err(err), plogger::String("sqlcmd", sqlcmd)};
    Logger().Log(level, kMsg, fields);
  }
  return {n, err};
}

}  // namespace

base::Error deletePxCrowsAndGhosts(DbpqOrTx& dbtx, DbID pid, std::span<const DbID> metasIds2del,
                                   bool isForceAll, bool isForceCM, telemetryOfStateDB& tele) {
  sweepStep links;
  if (!metasIds2del.empty()) {
    links = sweepLinks(dbtx, pid, metasIds2del, tele.ghostPxCs);
    if (links.err) return links.err;
  }
  if (!(isForceAll || isForceCM || links.deleted > 0)) return {};
  const sweepStep metas = sweep(dbtx, kSqlGhostMetas, tele.ghostMetas, "delete(CM-rows)");
  if (metas.err) return metas.err;
  // Without a force flag the sweep ends here, so a counter that has just lost its last edition
  // stays until a forced sweep.
  if (!(isForceAll || (isForceCM && metas.deleted > 0))) return {};
  const sweepStep cntrs = sweep(dbtx, kSqlGhostCntrs, tele.ghostCntrs, "delete(Counter-rows)");
  if (cntrs.err) return cntrs.err;
  if (!(isForceAll || cntrs.deleted > 0)) return {};
  const sweepStep ridss = sweep(dbtx, kSqlGhostRidss, tele.ghostRidss, "delete(RIDS-rows)");
  if (ridss.err) return ridss.err;
  if (!(isForceAll || ridss.deleted > 0)) return {};
  return sweep(dbtx, kSqlGhostRiddefs, tele.ghostRiddefs, "delete(RIDDEF-rows)").err;
}

}  // namespace peldor::dbs
