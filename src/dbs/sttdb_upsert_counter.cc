// The counter upsert of the state store. A provider's counter list is refreshed often and mostly
// unchanged, so the upsert first compares (reads only), then writes the provider's links alone
// in one statement when the counter and every edition exist already, and takes a transaction
// only for new counters and new editions.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/dbpq/dbpq_tx.h"
#include "dbs/records/logger.h"
#include "dbs/records/sttdb_metas_match.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_counters.h"
#include "dbs/sttdb_ghosts.h"
#include "dbs/sttdb_providers.h"
#include "dbs/sttdb_rids.h"
#include "plogger/field.h"
#include "statsprovider/validators.h"

namespace peldor::dbs {
namespace {

using statsprovider::StatsCounter;

// Sizes as signed 64-bit numbers, the type that teleAdd takes.
int64_t len(const auto& v) { return static_cast<int64_t>(v.size()); }

// What the selection step found.
struct selection {
  // Zero ids and an empty metasIds mean "not found". The opportunist step refuses them, which
  // sends the upsert on to the transaction.
  DbID ridsId = 0;
  DbID cntrId = 0;
  std::vector<DbID> metasIds;  // the matched metadata ids, one per reported edition when complete
  bool unchanged = false;      // the stored state equals the report: nothing to write
};

// The stored counter row of the reported counter, or none (a failed lookup reads as none).
struct counterLookup {
  DbID ridsId = 0;  // the schema id when the schema is stored, else 0
  std::optional<Counter> row;
};

// Finds the schema id first, as the counter row is looked up by counter id, schema and metric
// together. Any error counts as none, not just a missing row; the upsert then goes the
// transactional way, which reports its own errors.
counterLookup selectCounterByStatsCounter(DbpqOrTx& dbtx, const StatsCounter& sc) {
  auto [ridsId, err] = getRidsId(dbtx, sc.RsrcIDSchema);
  if (err) return {};
  // The text never varies, so it is built once, on the first call.
  static const std::string sqlcmd = tableCounter()
                                        .Select()
                                        .Cols("c.id,c.cid,c.rids,c.metric")
                                        .Where("cid=$1")
                                        .Where("rids=$2")
                                        .Where("metric=$3")
                                        .Any();
  Counter c;
  // queryRow returns an error, so a true condition means that no row was read and c must not be
  // used.
  if (dbtx.queryRow([&](const Scanner& row) { return scanCounterLean(row, c); }, sqlcmd,
                    {sc.Cid.str(), ridsId, sc.Metric})) {
    return {ridsId, std::nullopt};
  }
  return {ridsId, c};
}

// The stored editions of the counter linked to pid (to any provider for pid 0); a failed read
// reads as none.
std::vector<CounterMetadata> storedMetas(DbpqOrTx& dbtx, DbID pid, DbID cntrId) {
  auto [metas, err] = selectCounterMetadata(dbtx, true, pid, cntrId, 0, "", {});
  if (err) return {};
  // metas names a part of the returned result, not a local variable, so without the move the
  // vector would be copied.
  return std::move(metas);
}

// Compares the report with the stored state and removes the provider's stale links on the way.
// Take a report of 3 editions: if all 3 are linked to pid and equal, nothing is left to write; if
// all 3 are linked but differ, their ids go to the opportunist step; if only 2 are linked but the
// third exists through another provider, the wider search supplies the ids; otherwise the ids stay
// empty and the transaction follows.
selection selectByStatsCounter(DbpqOrTx& dbtx, DbID pid, const StatsCounter& sc,
                               telemetryOfStateDB& tele) {
  telemetryUpsertStatsCounterOptimist& optim = tele.upsertSC.optim;
  teleAdd(optim.total);
  const counterLookup found = selectCounterByStatsCounter(dbtx, sc);
  if (!found.row) {
    teleAdd(optim.ridsTry);
    return {found.ridsId, 0, {}, false};
  }
  const Counter& c = *found.row;
  // A row with a zero id cannot be linked to, so it is logged and treated as if no counter had
  // been found.
  if (c.Rids == 0 || c.Id == 0) {
    Logger().Error("ASSERT: Suspected DBS corruption", plogger::Int("ridsId", c.Rids),
                   plogger::Int("cntrId", c.Id));
    teleAdd(optim.assert_);
    return {c.Rids, 0, {}, false};
  }

  const std::vector<CounterMetadata> existing = storedMetas(dbtx, pid, c.Id);
  metasIntersection common = MetasIntersectIds(existing, sc.Metadata);
  // Stale links are the stored ones without a match: with 11, 12 and 13 stored and 11 and 13
  // matched, 12 is removed.
  const std::vector<DbID> metasIds2del = MetasSubtract(existing, common.ids);
  if (!metasIds2del.empty()) {
    teleAdd(optim.metas2del, len(metasIds2del));
    Logger().Debug("deletePxCrowsAndGhosts(pid,metasIds2del)", plogger::Int("pid", pid),
                   plogger::Int("cntrId", c.Id),
                   plogger::Int("len(metasIds2del)", len(metasIds2del)),
                   plogger::Int("len(existingMetas)", len(existing)),
                   plogger::Int("len(commonMetasIds)", len(common.ids)));
    // This runs before the transaction is opened, so a later rollback does not bring the links
    // back. A failure is only logged, and the choice below rests on the matched ids alone.
    if (base::Error err = deletePxCrowsAndGhosts(dbtx, pid, metasIds2del, false, false, tele)) {
      Logger().Error("deletePxCrowsAndGhosts() failed", plogger::Err(err));
    }
  }

  if (common.ids.size() == sc.Metadata.size()) {
    if (common.intersectEditionsEq) {
      teleAdd(optim.eqOkBingo);
      return {c.Rids, c.Id, std::move(common.ids), true};
    }
    teleAdd(optim.diffEditions);
    return {c.Rids, c.Id, std::move(common.ids), false};
  }

  // Provider 0 widens the search to links of any provider. An edition found this way needs only a
  // link from pid, not a new metadata row. The second read is made only when the provider's own
  // links do not cover the report.
  metasIntersection any = MetasIntersectIds(storedMetas(dbtx, 0, c.Id), sc.Metadata);
  if (any.ids.size() == sc.Metadata.size()) {
    teleAdd(optim.eqMetasAny);
    return {c.Rids, c.Id, std::move(any.ids), false};
  }
  teleAdd(optim.diffMetasAny);
  return {c.Rids, c.Id, {}, false};
}

// Writes the provider's links to the editions with their reported statuses, one row per edition.
base::Error upsertPrvdrXCntr(DbpqOrTx& dbtx, DbID pid, std::span<const DbID> metasIds,
                             const std::vector<statsprovider::CounterMetadata>& metas) {
  // metasIds[i] belongs to metas[i], so the two lists must have the same length and order.
  if (pid == 0 || metas.empty() || metasIds.size() != metas.size()) return dbpqErrBadInput();
  const TableModel& pc = tablePxC();
  // One statement writes all links, three arguments per row: 3 editions take 9. An existing link
  // only gets its status replaced.
  const std::string sqlcmd = pc.Insert()
                                 .Cols2insertValsExpr(static_cast<int>(metas.size()))
                                 .OnConflict(pc.colsUnique())
                                 .USet("ed_status=EXCLUDED.ed_status")
                                 .Any();
  SqlArgs args;
  args.reserve(metas.size() * 3);
  for (std::size_t i = 0; i < metas.size(); ++i) {
    args.emplace_back(pid);
    args.emplace_back(metasIds[i]);
    args.emplace_back(metas[i].Status.str());
  }
  return dbtx.exec(len(metas), sqlcmd, args).err;
}

// Needs no transaction, as it is a single statement. False is not a failure of the upsert: whether
// input was lacking or the write failed, the caller goes on to the transaction.
bool opportunistUpsertStatsCounter(DbpqOrTx& dbtx, DbID pid, DbID ridsId, DbID cntrId,
                                   std::span<const DbID> metasIds, const StatsCounter& sc) {
  if (pid == 0 || ridsId == 0 || cntrId == 0 || metasIds.empty() ||
      metasIds.size() != sc.Metadata.size()) {
    Logger().Info("Opportunist-path: Input insufficient", plogger::Int("pid", pid),
                  plogger::Int("ridsId", ridsId), plogger::Int("cntrId", cntrId));
    return false;
  }
  if (base::Error err = upsertPrvdrXCntr(dbtx, pid, metasIds, sc.Metadata)) {
    Logger().Warn("Opportunist-path: error", plogger::Err(err), plogger::Int("pid", pid),
                  plogger::Int("cntrId", cntrId));
    return false;
  }
  return true;
}

base::Result<DbID> upsertCounter(DbpqOrTx& dbtx, DbID ridsId, const StatsCounter* sc) {
  if (ridsId == 0 || sc == nullptr) return {0, dbpqErrBadInput()};
  // The id comes back whether the row is new or was there already, so a counter that exists keeps
  // its id.
  const std::string sqlcmd = tableCounter().InsertOrSet().Cols2insertValsExpr(1).Returning("id");
  scannerInt64 id;
  base::Error err = dbtx.queryRow([&](const Scanner& row) { return id.scan(row); }, sqlcmd,
                                  {sc->Cid.str(), ridsId, sc->Metric});
  if (err) {
    Logger().Error("queryRow() failed", plogger::Err(err));
    return {0, err};
  }
  return {id.val, {}};
}

// One metadata id per edition, in reported order.
base::Result<std::vector<DbID>> upsertCounterMetadata(
    DbpqOrTx& dbtx, DbID cntrId, const std::vector<statsprovider::CounterMetadata>& metas) {
  if (cntrId == 0 || metas.empty()) return {{}, dbpqErrBadInput()};
  const std::string sqlcmd =
      tableCounterMetadata().InsertOrSet().Cols2insertValsExpr(1).Returning("id");
  std::vector<DbID> ids;
  ids.reserve(metas.size());
  // One statement per edition keeps the ids in reported order, which the pairing in
  // upsertPrvdrXCntr relies on. The first failure returns no ids; the rows written before it are
  // undone by the caller's rollback.
  for (const statsprovider::CounterMetadata& m : metas) {
    scannerInt64 id;
    base::Error err = dbtx.queryRow([&](const Scanner& row) { return id.scan(row); }, sqlcmd,
                                    {cntrId, m.Mid, m.CounterTypeInfo.CounterType.str(),
                                     m.UnitInfo.Unit.str(), m.UnitFactorInfo.UnitFactor.str()});
    if (err) return {{}, err};
    ids.push_back(id.val);
  }
  return {std::move(ids), {}};
}

// Stores everything in the caller's transaction. Deletes no stale links: when the counter row
// existed, the selection step has done that already.
base::Result<DbID> safeUpsertStatsCounter(DbpqOrTx& tx, DbID pid, const StatsCounter& sc) {
  // The order is forced by the ids: the counter row needs the schema id, the metadata rows the
  // counter id, and the links the metadata ids. Each error is returned at once, so that the
  // transaction is rolled back.
  auto [ridsId, ridsErr] = upsertRids(tx, sc.RsrcIDSchema);
  if (ridsErr) {
    Logger().Error("upsertRids() failed", plogger::Err(ridsErr));
    return {0, ridsErr};
  }
  auto [cntrId, cntrErr] = upsertCounter(tx, ridsId, &sc);
  if (cntrErr) {
    Logger().Error("upsertCounter() failed", plogger::Err(cntrErr));
    return {0, cntrErr};
  }
  auto [metasIds, metasErr] = upsertCounterMetadata(tx, cntrId, sc.Metadata);
  if (metasErr) {
    Logger().Error("upsertCounterMetadata() failed", plogger::Err(metasErr));
    return {0, metasErr};
  }
  if (base::Error err = upsertPrvdrXCntr(tx, pid, metasIds, sc.Metadata)) {
    Logger().Error("upsertProviderXCounterMetadata() failed", plogger::Err(err));
    return {0, err};
  }
  return {cntrId, {}};
}

}  // namespace

// Tries three ways, cheapest first. Each call adds to total and to exactly one of cntBadCntr,
// cntBadPrvdr, optimistOk, opportunistOk and safeTotal, and safeTotal splits into safePathOk and
// safePathErr. A new return path needs its own counter to keep these sums right.
base::Result<DbID> StateDB::UpsertStatsCounter(DbID pid, const StatsCounter& statsCounter,
                                               const upsertStatsCounterObserver& test) {
  telemetryOfStateDB& t = *tele_;
  telemetryUpsertStatsCounter& tele = t.upsertSC;
  teleAdd(tele.total);
  if (pid == 0 || statsprovider::IsBadStatsCounter(&statsCounter)) {
    teleAdd(tele.cntBadCntr);
    return {0, dbpqErrBadInput()};
  }
  auto [exists, existsErr] = providerExists(*dbpq_, pid);
  // A failed lookup and a missing provider both count as a bad provider, but the caller gets the
  // lookup's own error in the first case and the row-id-not-present error in the second.
  if (!exists) {
    if (existsErr) {
      Logger().Error("Provider not found", plogger::Err(existsErr), plogger::Int("PID", pid));
    } else {
      Logger().Error("Provider not found", plogger::Int("PID", pid));
    }
    teleAdd(tele.cntBadPrvdr);
    if (existsErr) return {0, existsErr};
    return {0, dbpqErrRowIdNotPresent()};
  }

  const selection sel = selectByStatsCounter(*dbpq_, pid, statsCounter, t);
  if (sel.unchanged) {
    teleAdd(tele.optimistOk);
    return {sel.cntrId, {}};
  }
  // Called between the reads and the first link write, so an observer can change the stored state
  // in that gap.
  if (test) test(pid, sel.cntrId, sel.metasIds);
  if (opportunistUpsertStatsCounter(*dbpq_, pid, sel.ridsId, sel.cntrId, sel.metasIds,
                                    statsCounter)) {
    teleAdd(tele.opportunistOk);
    return {sel.cntrId, {}};
  }

  teleAdd(tele.safeTotal);
  DbID cntrId = 0;
  // xactFunc hands back only an error, so the id leaves through the captured variable. It is
  // returned only on success; after a failure it may name a row that was rolled back.
  base::Error err = xactFunc(*dbpq_, [&](DbpqTx& tx) {
    auto [id, e] = safeUpsertStatsCounter(tx, pid, statsCounter);
    cntrId = id;
    return e;
  });
  if (err) {
    teleAdd(tele.safePathErr);
    return {0, err};
  }
  teleAdd(tele.safePathOk);
  return {cntrId, {}};
}

base::Error StateDB::DeleteCounter(DbID pid, DbID cntrId) {
  // Provider 0 would make the select below match links of any provider, so it is refused first.
  if (pid == 0) return dbpqErrBadInput();
  auto [metas, err] = selectCounterMetadata(*dbpq_, true, pid, cntrId, 0, "", {});
  if (err) return err;
  std::vector<DbID> ids;
  ids.reserve(metas.size());
  for (const CounterMetadata& m : metas) ids.push_back(m.Id);
  // Unlike in the selection step, a failed removal is returned, since removing is all this method
  // does.
  if (base::Error e = deletePxCrowsAndGhosts(*dbpq_, pid, ids, false, true, *tele_)) {
    Logger().Error("deletePxCrowsAndGhosts() failed", plogger::Err(e));
    return e;
  }
  return {};
}

}  // namespace peldor::dbs
