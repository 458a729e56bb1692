/*
 * Stores what a provider reports about one counter, doing as little writing as the stored state
 * allows. UpsertStatsCounter checks the input and the provider, then looks up the ids of schema,
 * counter and editions outside a transaction. If the provider's links already match, it stops
 * there; if all ids are known, it writes just the links; otherwise, or when that write fails, one
 * transaction finds or creates the rows from the schema down to the links.
 */
#include <utility>

#include "cache/cache.h"
#include "cache/counters.h"
#include "cache/logger.h"
#include "cache/rids.h"
#include "cache/sql_text.h"
#include "cache/sqlite_error.h"
#include "dbs/records/sttdb_metas_match.h"
#include "plogger/field.h"
#include "statsprovider/validators.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

// What the read-only stage found.
struct optimistFinding {
  DbID ridsID = 0;
  DbID cntrID = 0;
  // Either empty or as long as the reported metadata. upsertPrvdrXCntr pairs the two by index, so
  // the order matters as well as the length.
  std::vector<DbID> metaIDs{};
  // True lets UpsertStatsCounter return without writing, so it may be set only from the provider's
  // own links.
  bool eqEditions = false;
};

// Whether a provider row exists; absent is no error.
base::Result<bool> isProviderPresent(Db& db, DbID pid) {
  static const std::string sqlcmd = "SELECT id FROM provider WHERE id = ? LIMIT 1";
  bool present = false;
  base::Error err = query(db,
                          [&](const Scanner&) {
                            // The arrival of a row is the whole answer, so no column is scanned.
                            present = true;
                            return base::Error();
                          },
                          sqlcmd, {pid});
  if (err) {
    Loggers().Logger().Error("cache.prvdrPresent() error", plogger::String("sqlcmd", sqlcmd),
                             plogger::Err(err));
  }
  return {present, err};
}

// The stored counter with this counter id, schema and metric, or an empty record.
base::Result<dbs::Counter> selectCounterByStatsCounter(Db& db, DbID ridsID,
                                                       const statsprovider::StatsCounter& sc) {
  dbs::Counter c;
  base::Error err = queryRow(
      db,
      [&](const Scanner& row) {
        std::string cid;
        base::Error e = row.Scan(&c.Id, &cid, &c.Rids, &c.Metric);
        c.CID = statsprovider::CID(std::move(cid));
        return e;
      },
      "SELECT id, cid, rids, metric FROM counter WHERE (cid = ? AND rids = ? AND metric = ?)",
      {sc.Cid.value, ridsID, sc.Metric});
  return {std::move(c), err};
}

// Reads only, apart from removing the provider's links to editions it no longer reports.
optimistFinding selectByStatsCounter(Db& db, DbID pid, const statsprovider::StatsCounter& sc) {
  auto [ridsID, ridsErr] = getRidsId(db, sc.RsrcIDSchema);
  if (ridsErr || ridsID == 0) return {};
  auto [counter, cntrErr] = selectCounterByStatsCounter(db, ridsID, sc);
  // A counter not stored yet also lands here, because queryRow reports a missing row as an error.
  // The zero cntrID then sends the caller to the full transaction.
  if (cntrErr) return {ridsID};
  if (counter.Id == 0 || counter.Rids == 0) {
    Loggers().Logger().Error("ASSERT: Suspected cache data corruption",
                             plogger::Int("ridsID", counter.Rids),
                             plogger::Int("cntrID", counter.Id));
    return {counter.Rids, counter.Id};
  }
  const DbID cntrID = counter.Id;
  const std::vector<dbs::CounterMetadata> existing =
      selectCounterMetadata(db, true, pid, cntrID, 0, "", {}).value;
  const dbs::metasIntersection common = dbs::MetasIntersectIds(existing, sc.Metadata);
  // Editions this provider is linked to but no longer reports. If it was linked to mids 3 and 4
  // and now reports 3, existing has two entries, common one, and the edition with mid 4 is stale.
  const std::vector<DbID> stale = dbs::MetasSubtract(existing, common.ids);
  if (!stale.empty()) {
    Loggers().Logger().Debug(
        "deletePxCrowsAndGhosts(pid,metasIDs2del)", plogger::Int("pid", pid),
        plogger::Int("cntrID", cntrID),
        plogger::Int("len(metasIDs2del)", static_cast<int64_t>(stale.size())),
        plogger::Int("len(existingMetas)", static_cast<int64_t>(existing.size())),
        plogger::Int("len(commonMetasIDs)", static_cast<int64_t>(common.ids.size())));
    // Runs outside any transaction, so the removal stands even if the upsert fails later. A
    // failure here is only logged and does not stop the upsert.
    if (base::Error err = deletePxCrowsAndGhosts(db, pid, stale, false)) {
      Loggers().Logger().Error("cache.deletePxCrowsAndGhosts() failed", plogger::Err(err));
    }
  }
  if (common.ids.size() == sc.Metadata.size()) {
    return {ridsID, cntrID, common.ids, common.intersectEditionsEq};
  }
  // With pid 0 the links of other providers count too, so a second provider reporting a known
  // counter finds its editions here. An edition without any link stays unfound, since the query
  // joins through the links.
  const std::vector<dbs::CounterMetadata> anyProvider =
      selectCounterMetadata(db, true, 0, cntrID, 0, "", {}).value;
  dbs::metasIntersection shared = dbs::MetasIntersectIds(anyProvider, sc.Metadata);
  // eqEditions stays false, because this provider's own links still have to be written.
  if (shared.ids.size() == sc.Metadata.size()) return {ridsID, cntrID, std::move(shared.ids)};
  return {ridsID, cntrID};
}

// Both statements take the same argument list, so their question marks must keep the same order.
base::Result<DbID> upsertCounter(CacheTx& tx, DbID ridsID, const statsprovider::StatsCounter& sc) {
  if (ridsID == 0) return {0, sqliteErrBadInput()};
  return insertOrSelect(tx, "INSERT INTO counter (cid, rids, metric) VALUES (?, ?, ?)",
                        "SELECT id FROM counter WHERE (cid = ? AND rids = ? AND metric = ?)",
                        {sc.Cid.value, ridsID, sc.Metric});
}

// Returns one id per entry of metas in the same order, as upsertPrvdrXCntr requires. The status is
// not stored here, since it belongs to the link and not to the edition.
base::Result<std::vector<DbID>> upsertCounterMetadata(
    CacheTx& tx, DbID cntrID, const std::vector<statsprovider::CounterMetadata>& metas) {
  if (cntrID == 0 || metas.empty()) return {{}, sqliteErrBadInput()};
  std::vector<DbID> ids;
  ids.reserve(metas.size());
  for (const statsprovider::CounterMetadata& m : metas) {
    auto [id, err] = insertOrSelect(
        tx,
        "INSERT INTO counter_metadata (counter, mid, s_type, units, scale) VALUES (?, ?, ?, ?, ?)",
        "SELECT id FROM counter_metadata WHERE counter = ? AND mid = ? AND s_type = ? AND units = "
        "? "
        "AND scale = ?",
        {cntrID, m.Mid, m.CounterTypeInfo.CounterType.value, m.UnitInfo.Unit.value,
         m.UnitFactorInfo.UnitFactor.value});
    if (err) return {{}, err};
    ids.push_back(id);
  }
  return {std::move(ids), {}};
}

// Every row of the counter in one transaction: schema, counter, editions, links.
base::Result<DbID> safeUpsertStatsCounter(Db& db, DbID pid, const statsprovider::StatsCounter& sc) {
  DbID cntrID = 0;
  auto failed = [](std::string_view msg, const base::Error& err) {
    Loggers().Logger().Error(msg, plogger::Err(err));
    return err;
  };
  // Each step needs the id the previous one returned, so the order is fixed. An error returned
  // from the lambda undoes the earlier steps too, so no schema or counter is left behind without
  // its editions.
  base::Error err = xactFunc(db, [&](CacheTx& tx) -> base::Error {
    auto [ridsID, ridsErr] = upsertRids(tx, sc.RsrcIDSchema);
    if (ridsErr) return failed("upsertRids() failed", ridsErr);
    auto [id, cntrErr] = upsertCounter(tx, ridsID, sc);
    if (cntrErr) return failed("upsertCounter() failed", cntrErr);
    auto [metaIDs, metaErr] = upsertCounterMetadata(tx, id, sc.Metadata);
    if (metaErr) return failed("upsertCounterMetadata() failed", metaErr);
    if (base::Error e = upsertPrvdrXCntr(tx, pid, metaIDs, sc.Metadata)) {
      return failed("upsertProviderXCounterMetadata() failed", e);
    }
    cntrID = id;
    return {};
  });
  // Gives 0 on error even if the lambda had already set cntrID.
  return {err ? 0 : cntrID, err};
}

}  // namespace

base::Error upsertPrvdrXCntr(CacheTx& tx, DbID pid, std::span<const DbID> metaIds,
                             std::span<const statsprovider::CounterMetadata> metas) {
  if (pid == 0 || metas.empty() || metaIds.size() != metas.size()) return sqliteErrBadInput();
  const int n = static_cast<int>(metas.size());
  const std::string sqlcmd =
      "INSERT INTO provider_x_cntrmeta (pid,counter_metadata,ed_status) VALUES " +
      ValsExprArg(3, n) +
      " ON CONFLICT (pid,counter_metadata) DO UPDATE SET ed_status=EXCLUDED.ed_status";
  Args args;
  args.reserve(3 * metas.size());
  // Adds three arguments per link, row by row: for two editions pid, id 1, status 1, pid, id 2,
  // status 2. The same count n sizes the VALUES list and is the number of rows exec expects to
  // change.
  for (size_t i = 0; i < metas.size(); ++i) {
    args.emplace_back(pid);
    args.emplace_back(metaIds[i]);
    args.emplace_back(metas[i].Status.value);
  }
  return exec(tx, n, sqlcmd, args).err;
}

base::Result<DbID> Cache::UpsertStatsCounter(DbID pid,
                                             const statsprovider::StatsCounter& statsCounter,
                                             const dataaccess::UpsertStatsCounterTest& test) {
  if (pid == 0 || statsprovider::IsBadStatsCounter(&statsCounter)) return {0, sqliteErrBadInput()};
  Db& db = *stateDB_;
  auto [present, presentErr] = isProviderPresent(db, pid);
  if (!present || presentErr) {
    if (presentErr) {
      Loggers().Logger().Error("Provider not found", plogger::Err(presentErr),
                               plogger::Int("PID", pid));
      return {0, presentErr};
    }
    Loggers().Logger().Error("Provider not found", plogger::Int("PID", pid));
    return {0, sqliteErrRowIDNotPresent()};
  }

  optimistFinding found = selectByStatsCounter(db, pid, statsCounter);
  // Nothing is written on this way out, so the status times of the links stay as they were.
  if (found.eqEditions) return {found.cntrID, {}};
  // Called between the lookup and the first upsert write, and not at all when the links already
  // match.
  if (test) test(pid, found.cntrID, found.metaIDs);

  if (pid != 0 && found.ridsID != 0 && found.cntrID != 0 && !found.metaIDs.empty() &&
      found.metaIDs.size() == statsCounter.Metadata.size()) {
    // The ids were read before this transaction began, so a failure is not final: it is logged,
    // and the full upsert below looks up or creates the rows again.
    base::Error err = xactFunc(db, [&](CacheTx& tx) {
      return upsertPrvdrXCntr(tx, pid, found.metaIDs, statsCounter.Metadata);
    });
    if (!err) return {found.cntrID, {}};
    Loggers().Logger().Warn("Opportunist-path: error", plogger::Err(err), plogger::Int("pid", pid),
                            plogger::Int("cntrID", found.cntrID));
  } else {
    Loggers().Logger().Info("Opportunist-path: Input insufficient", plogger::Int("pid", pid),
                            plogger::Int("ridsID", found.ridsID),
                            plogger::Int("cntrID", found.cntrID));
  }
  return safeUpsertStatsCounter(db, pid, statsCounter);
}

}  // namespace peldor::cache
