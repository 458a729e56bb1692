/*
 * Removes counters and the rows that lose their last user with them. Data hangs in a chain:
 * providers link to counter editions, editions belong to counters, counters use resource id
 * schemas, and schemas list definitions. The clean-up follows that chain downwards and stops once
 * a step deletes nothing, since the next level then has no new orphans. Deleting one counter uses
 * this path, while deleting all of them empties the tables directly.
 */
#include "cache/cache.h"
#include "cache/counters.h"
#include "cache/logger.h"
#include "cache/rids.h"
#include "cache/sql_text.h"
#include "cache/sqlite_error.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

// The inner count runs for each outer row, and 0 means that nothing refers to it. The next two
// statements apply the same test one level further down.
const std::string kDeleteGhostEditions =
    "DELETE FROM counter_metadata AS cm WHERE 0=(SELECT COUNT(*) FROM provider_x_cntrmeta pc "
    "WHERE counter_metadata=cm.id)";
const std::string kDeleteGhostCounters =
    "DELETE FROM counter AS c WHERE 0=(SELECT COUNT(*) FROM counter_metadata cm WHERE "
    "counter=c.id)";
const std::string kDeleteGhostSchemas =
    "DELETE FROM rsrc_id_schema AS rs WHERE 0=(SELECT COUNT(*) FROM counter c WHERE "
    "rids=rs.id)";

// Runs one step with any count and logs it; the count deleted, or the failure.
base::Result<int64_t> sweep(Db& db, const std::string& sqlcmd, std::string_view msg) {
  // The -1 accepts any number of rows, so a step that finds no orphans succeeds with 0.
  auto [deleted, err] = exec(db, -1, sqlcmd, {});
  const plogger::Plogger lg = Loggers().Logger();
  if (err) {
    lg.Error(msg, plogger::Int("deleted", deleted), plogger::Err(err),
             plogger::String("sqlcmd", sqlcmd));
  } else {
    lg.Debug(msg, plogger::Int("deleted", deleted), plogger::String("sqlcmd", sqlcmd));
  }
  return {deleted, err};
}

}  // namespace

// Deletes the given links of one provider, then the orphans this leaves. Without isForceCM it
// sweeps editions only, and only if a link was deleted. With it, the sweep starts even for an
// empty id list and goes on to counters, schemas and definitions.
base::Error deletePxCrowsAndGhosts(Db& db, DbID pid, std::span<const DbID> metasIDs2del,
                                   bool isForceCM) {
  int64_t links = 0;
  if (!metasIDs2del.empty()) {
    const std::string sqlcmd =
        "DELETE FROM provider_x_cntrmeta WHERE pid = ? AND counter_metadata IN" +
        ValsExprArg(static_cast<int>(metasIDs2del.size()), 1);
    // The provider id binds the first placeholder and the edition ids follow.
    Args args{pid};
    for (DbID id : metasIDs2del) args.emplace_back(id);
    const int64_t expected = static_cast<int64_t>(metasIDs2del.size());
    auto [deleted, err] = exec(db, expected, sqlcmd, args);
    const plogger::Plogger lg = Loggers().Logger();
    // A wrong count means that some links were not there. It is logged as a warning, yet still
    // returned below, so no sweep follows.
    if (err && isSqliteErrorErr(err, errRowsAffectedUnexpected().Text())) {
      lg.Warn("delete(PxC-rows)", plogger::Int("deleted", deleted),
              plogger::Int("expected", expected), plogger::Err(err),
              plogger::String("sqlcmd", sqlcmd));
    } else if (err) {
      lg.Error("delete(PxC-rows)", plogger::Int("deleted", deleted),
               plogger::Int("expected", expected), plogger::Err(err),
               plogger::String("sqlcmd", sqlcmd));
    } else {
      lg.Debug("delete(PxC-rows)", plogger::Int("deleted", deleted),
               plogger::Int("expected", expected), plogger::String("sqlcmd", sqlcmd));
    }
    if (err) return err;
    links = deleted;
  }
  if (!isForceCM && links == 0) return {};
  auto [editions, err2] = sweep(db, kDeleteGhostEditions, "delete(CM-rows)");
  if (err2) return err2;
  // With 3 editions, 1 counter and 0 schemas deleted, for example, the run ends after the schema
  // step and leaves the definitions alone.
  if (!isForceCM || editions == 0) return {};
  auto [counters, err3] = sweep(db, kDeleteGhostCounters, "delete(Counter-rows)");
  if (err3 || counters == 0) return err3;
  auto [schemas, err4] = sweep(db, kDeleteGhostSchemas, "delete(RIDS-rows)");
  if (err4 || schemas == 0) return err4;
  return sweep(db, kDeleteUnlistedRsrcIdDefs, "delete(RIDDEF-rows)").err;
}

// Collects the ids of the provider's editions of this counter and drops those links. Editions that
// other providers still link to survive, and so does their counter.
base::Error Cache::DeleteCounter(DbID pid, DbID cntrId) {
  if (pid == 0) return sqliteErrBadInput();
  auto [metas, err] = selectCounterMetadata(*stateDB_, true, pid, cntrId, 0, "", {});
  if (err) return err;
  std::vector<DbID> ids;
  ids.reserve(metas.size());
  for (const dbs::CounterMetadata& m : metas) ids.push_back(m.Id);
  // If no edition was found, the list is empty and the forced call just sweeps orphans.
  if (base::Error e = deletePxCrowsAndGhosts(*stateDB_, pid, ids, true)) {
    Loggers().Logger().Error("deletePxCrowsAndGhosts() failed", plogger::Err(e));
    return e;
  }
  return {};
}

// Goes from the rows that refer to those referred to: counters, then schemas, then definitions.
// The first failure ends the run, and the count returned is that of the counters alone, also when
// a later step fails.
base::Result<int64_t> Cache::DeleteAllCounters() {
  auto [count, err] = exec(*stateDB_, -1, "DELETE FROM counter", {});
  if (err) {
    Loggers().Logger().Error("Error while deleting all counters", plogger::NamedErr("err", err));
    return {count, err};
  }
  if (base::Error e = exec(*stateDB_, -1, "DELETE FROM rsrc_id_schema", {}).err) {
    Loggers().Logger().Error("Error while deleting all resource ID schema",
                             plogger::NamedErr("err", e));
    return {count, e};
  }
  if (base::Error e = exec(*stateDB_, -1, "DELETE FROM rsrc_id_def", {}).err) {
    Loggers().Logger().Error("Error while deleting all resource ID definitions",
                             plogger::NamedErr("err", e));
    return {count, e};
  }
  return {count, {}};
}

}  // namespace peldor::cache
