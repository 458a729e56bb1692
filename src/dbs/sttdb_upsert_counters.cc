// The upsert of a provider's whole counter list in one transaction. The stored result is the one
// the upsert of each counter in turn gives (sttdb_upsert_counter.cc): the same comparisons decide
// which counters are left alone, which need only the provider's links and which need their
// schema, counter and editions too, and the same statements write them, each once for the whole
// list with one row per counter or edition. Some ten round trips store a list of any length.
//
// The transaction deletes nothing, so lists of many providers can be stored side by side: the
// ghost sweep that follows a deletion must never run beside links being written, as it would take
// an edition for a ghost while a link to it is on its way. A list that would delete links (the
// provider no longer reports an edition) is left to the upsert of each counter, as is a list the
// transaction cannot store (a counter that names an edition twice): then nothing is written.
// Rows that other providers share (schemas, counters, editions) are written in the order of their
// unique keys, so transactions of many providers lock them in one order and never deadlock; the
// provider's links are its own.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/dbpq/dbpq_tx.h"
#include "dbs/records/logger.h"
#include "dbs/records/sttdb_metas_match.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_counters.h"
#include "dbs/sttdb_providers.h"
#include "dbs/sttdb_rids.h"
#include "plogger/field.h"
#include "statsprovider/validators.h"

namespace peldor::dbs {
namespace {

using statsprovider::StatsCounter;

// Rows per multi-row statement, well inside the server's limit of 65535 arguments.
constexpr std::size_t kRowsPerStatement = 1000;

// A definition by its stored columns (key_, type_, query_ops, parent), and a schema by the list of
// its definitions as reported.
using defKey = std::array<std::string, 4>;
using schemaKey = std::vector<defKey>;
using counterKey = std::tuple<std::string, DbID, std::string>;
using editionKey = std::tuple<DbID, int64_t, std::string, std::string, std::string>;

schemaKey schemaKeyOf(const StatsCounter& sc) {
  schemaKey key;
  key.reserve(sc.RsrcIDSchema.size());
  for (const statsprovider::ResourceIDDef& d : sc.RsrcIDSchema) {
    key.push_back({d.Key, d.TypeInfo.Type.str(), d.QueryOptions.str(), d.Parent});
  }
  return key;
}

// A row key's columns as the statement's arguments, in order.
template <class Key>
void appendColumns(const Key& k, SqlArgs& args) {
  std::apply([&](const auto&... column) { (args.emplace_back(column), ...); }, k);
}

editionKey editionKeyOf(DbID cntrId, const statsprovider::CounterMetadata& m) {
  return {cntrId, m.Mid, m.CounterTypeInfo.CounterType.str(), m.UnitInfo.Unit.str(),
          m.UnitFactorInfo.UnitFactor.str()};
}

// What the counter needs written, as the reads found the store.
enum class storeStep {
  kNone,   // the stored counter equals the report
  kLinks,  // the counter and every edition exist: the provider's links only
  kAll,    // the schema, the counter, the editions and the links
};

struct counterPlan {
  const StatsCounter* sc = nullptr;
  storeStep step = storeStep::kAll;
  DbID cntrId = 0;
  std::vector<DbID> metasIds;  // one per reported edition, in reported order, once known
};

// The telemetry of the list, counted once the transaction has committed (a list stored again
// counter by counter is counted there).
struct tally {
  int64_t bad = 0, noRow = 0, eqOkBingo = 0, diffEditions = 0, eqMetasAny = 0, diffMetasAny = 0;

  void apply(telemetryOfStateDB& t, const std::vector<counterPlan>& plans) const {
    telemetryUpsertStatsCounter& u = t.upsertSC;
    const auto n = static_cast<int64_t>(plans.size());
    teleAdd(u.total, n + bad);
    teleAdd(u.cntBadCntr, bad);
    teleAdd(u.optim.total, n);
    teleAdd(u.optim.ridsTry, noRow);
    teleAdd(u.optim.eqOkBingo, eqOkBingo);
    teleAdd(u.optim.diffEditions, diffEditions);
    teleAdd(u.optim.eqMetasAny, eqMetasAny);
    teleAdd(u.optim.diffMetasAny, diffMetasAny);
    for (const counterPlan& p : plans) {
      if (p.step == storeStep::kNone) teleAdd(u.optimistOk);
      if (p.step == storeStep::kLinks) teleAdd(u.opportunistOk);
      if (p.step == storeStep::kAll) {
        teleAdd(u.safeTotal);
        teleAdd(u.safePathOk);
      }
    }
  }
};

std::vector<DbID> sortedUnique(std::vector<DbID> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Stored rows of counter_metadata read by `sqlcmd`, grouped by counter.
base::Result<std::map<DbID, std::vector<CounterMetadata>>> readEditions(
    DbpqOrTx& tx, const std::string& sqlcmd, const SqlArgs& args,
    base::Error (*scan)(const Scanner& row, CounterMetadata& m)) {
  std::map<DbID, std::vector<CounterMetadata>> byCounter;
  base::Error err = tx.query(
      [&](const Scanner& row) {
        CounterMetadata m;
        base::Error e = scan(row, m);
        byCounter[m.Counter].push_back(std::move(m));
        return e;
      },
      sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(byCounter), {}};
}

base::Error scanEditionRow(const Scanner& row, CounterMetadata& m) {
  std::string sType, units, scale;
  base::Error err = row.Scan(&m.Id, &m.Counter, &m.MID, &sType, &units, &scale);
  m.SampleType = statsprovider::CounterType(std::move(sType));
  m.Units = statsprovider::Unit(std::move(units));
  m.Scale = statsprovider::UnitFactor(std::move(scale));
  return err;
}

// Sets the counter id of every plan whose counter is stored under its schema; the others need
// everything written.
base::Error findCounters(DbpqOrTx& tx, std::vector<counterPlan>& plans, tally& t) {
  std::map<schemaKey, DbID> ridsIds;
  std::vector<std::string> cids, metrics;
  std::vector<DbID> rids;
  std::vector<DbID> planRids(plans.size(), 0);
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const StatsCounter& sc = *plans[i].sc;
    auto [at, fresh] = ridsIds.try_emplace(schemaKeyOf(sc), 0);
    if (fresh) {
      auto [id, err] = getRidsId(tx, sc.RsrcIDSchema);
      if (err && !IsSqlNoRows(err)) return err;
      at->second = err ? 0 : id;
    }
    planRids[i] = at->second;
    if (at->second == 0) continue;
    cids.push_back(sc.Cid.str());
    rids.push_back(at->second);
    metrics.push_back(sc.Metric);
  }
  t.noRow = static_cast<int64_t>(plans.size() - cids.size());
  if (cids.empty()) return {};
  static const std::string sqlcmd =
      "SELECT c.id,c.cid,c.rids,c.metric FROM counter c JOIN "
      "unnest($1::text[],$2::bigint[],$3::text[]) AS k(cid,rids,metric) ON "
      "(c.cid=k.cid AND c.rids=k.rids AND c.metric=k.metric)";
  std::map<counterKey, DbID> found;
  base::Error err = tx.query(
      [&](const Scanner& row) {
        Counter c;
        base::Error e = scanCounterLean(row, c);
        found[{c.CID.str(), c.Rids, c.Metric}] = c.Id;
        return e;
      },
      sqlcmd, {cids, rids, metrics});
  if (err) return err;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const StatsCounter& sc = *plans[i].sc;
    auto at = found.find({sc.Cid.str(), planRids[i], sc.Metric});
    if (at != found.end()) plans[i].cntrId = at->second;
    t.noRow += planRids[i] != 0 && at == found.end() ? 1 : 0;
  }
  return {};
}

// The comparison of each stored counter with the report: the provider's own editions first,
// then, where the provider lacks some, the editions any provider is linked to. Stops, setting
// `staleLinks`, at a counter whose provider is linked to an edition it no longer reports.
base::Error compareEditions(DbpqOrTx& tx, DbID pid, std::vector<counterPlan>& plans, tally& t,
                            bool& staleLinks) {
  std::vector<DbID> stored;
  for (const counterPlan& p : plans) {
    if (p.cntrId != 0) stored.push_back(p.cntrId);
  }
  if (stored.empty()) return {};
  static const std::string sqlOwn =
      "SELECT cm.id,cm.counter,cm.mid,cm.s_type,cm.units,cm.scale,pc.pid,pc.counter_metadata,"
      "pc.ed_status,pc.ed_status_ts FROM counter_metadata cm JOIN provider_x_cntrmeta pc ON "
      "(pc.counter_metadata=cm.id) WHERE pc.pid=$1 AND cm.counter=ANY($2) ORDER BY "
      "cm.counter,cm.id";
  auto [own, ownErr] =
      readEditions(tx, sqlOwn, {pid, sortedUnique(stored)}, scanCounterMetadataFull);
  if (ownErr) return ownErr;
  std::vector<counterPlan*> lacking;
  for (counterPlan& p : plans) {
    if (p.cntrId == 0) continue;
    const std::vector<CounterMetadata>& existing = own[p.cntrId];
    metasIntersection common = MetasIntersectIds(existing, p.sc->Metadata);
    if (!MetasSubtract(existing, common.ids).empty()) {
      staleLinks = true;
      return {};
    }
    if (common.ids.size() == p.sc->Metadata.size()) {
      p.step = common.intersectEditionsEq ? storeStep::kNone : storeStep::kLinks;
      ++(common.intersectEditionsEq ? t.eqOkBingo : t.diffEditions);
      p.metasIds = std::move(common.ids);
    } else {
      lacking.push_back(&p);
    }
  }
  if (lacking.empty()) return {};
  std::vector<DbID> lackingIds;
  for (const counterPlan* p : lacking) lackingIds.push_back(p->cntrId);
  static const std::string sqlAny =
      "SELECT cm.id,cm.counter,cm.mid,cm.s_type,cm.units,cm.scale FROM counter_metadata cm WHERE "
      "cm.counter=ANY($1) AND EXISTS (SELECT 1 FROM provider_x_cntrmeta pc WHERE "
      "pc.counter_metadata=cm.id) ORDER BY cm.counter,cm.id";
  auto [any, anyErr] = readEditions(tx, sqlAny, {sortedUnique(lackingIds)}, scanEditionRow);
  if (anyErr) return anyErr;
  for (counterPlan* p : lacking) {
    metasIntersection linked = MetasIntersectIds(any[p->cntrId], p->sc->Metadata);
    if (linked.ids.size() == p->sc->Metadata.size()) {
      p->step = storeStep::kLinks;
      p->metasIds = std::move(linked.ids);
      ++t.eqMetasAny;
    } else {
      ++t.diffMetasAny;
    }
  }
  return {};
}

// Runs `sqlcmdFor(rows)` over `rows` in statements of at most kRowsPerStatement rows each,
// `argsOf` adding each row's arguments; `scan` reads each returned row.
template <class Row, class SqlFor, class ArgsOf>
base::Error upsertRows(DbpqOrTx& tx, const std::vector<Row>& rows, const SqlFor& sqlcmdFor,
                       const ArgsOf& argsOf, const RowScan& scan) {
  for (std::size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
    const std::size_t n = std::min(kRowsPerStatement, rows.size() - from);
    SqlArgs args;
    for (std::size_t i = from; i < from + n; ++i) argsOf(rows[i], args);
    if (base::Error err = tx.query(scan, sqlcmdFor(static_cast<int>(n)), args)) return err;
  }
  return {};
}

// Stores the definitions and schemas of the counters that need them; their schema ids by key.
// A schema that names one definition twice cannot be stored, as with upsertRids.
base::Result<std::map<schemaKey, DbID>> storeSchemas(DbpqOrTx& tx,
                                                     const std::vector<counterPlan>& plans) {
  std::map<schemaKey, DbID> schemas;
  std::map<defKey, DbID> defs;
  for (const counterPlan& p : plans) {
    if (p.step != storeStep::kAll) continue;
    auto [at, fresh] = schemas.try_emplace(schemaKeyOf(*p.sc), 0);
    if (!fresh) continue;
    const std::set<defKey> distinct(at->first.begin(), at->first.end());
    if (distinct.size() != at->first.size()) return {{}, dbpqErrBadInput()};
    for (const defKey& d : distinct) defs.try_emplace(d, 0);
  }
  if (schemas.empty()) return {std::move(schemas), {}};
  std::vector<defKey> defRows;
  for (const auto& [key, id] : defs) defRows.push_back(key);
  base::Error err = upsertRows(
      tx, defRows,
      [](int n) {
        return tableRsrcIdDef().InsertOrSet().Cols2insertValsExpr(n).Returning(
            "id,key_,type_,query_ops,parent");
      },
      [](const defKey& k, SqlArgs& args) {
        for (const std::string& column : k) args.emplace_back(column);
      },
      [&](const Scanner& row) {
        DbID id = 0;
        defKey k;
        base::Error e = row.Scan(&id, &k[0], &k[1], &k[2], &k[3]);
        defs[k] = id;
        return e;
      });
  if (err) {
    Logger().Error("upsertRids() failed", plogger::Err(err));
    return {{}, err};
  }

  std::map<std::vector<int64_t>, DbID> rows;
  std::map<schemaKey, std::vector<int64_t>> defIdsOf;
  for (const auto& [key, id] : schemas) {
    std::vector<int64_t> ids;
    for (const defKey& d : key) ids.push_back(defs.at(d));
    std::sort(ids.begin(), ids.end());
    rows.try_emplace(ids, 0);
    defIdsOf.emplace(key, std::move(ids));
  }
  std::vector<std::vector<int64_t>> schemaRows;
  for (const auto& [ids, id] : rows) schemaRows.push_back(ids);
  err = upsertRows(
      tx, schemaRows,
      [](int n) {
        return tableRids().InsertOrSet().Cols2insertValsExpr(n).Returning("id,rsrc_id_defs");
      },
      [](const std::vector<int64_t>& ids, SqlArgs& args) { args.emplace_back(ids); },
      [&](const Scanner& row) {
        DbID id = 0;
        std::vector<int64_t> ids;
        base::Error e = row.Scan(&id, &ids);
        rows[ids] = id;
        return e;
      });
  if (err) {
    Logger().Error("upsertRids() failed", plogger::Err(err));
    return {{}, err};
  }
  for (auto& [key, id] : schemas) id = rows.at(defIdsOf.at(key));
  return {std::move(schemas), {}};
}

// Stores the schemas, counters and editions of the counters that need them, and sets their
// counter and metadata ids.
base::Error storeCounters(DbpqOrTx& tx, std::vector<counterPlan>& plans) {
  auto [schemas, schemasErr] = storeSchemas(tx, plans);
  if (schemasErr) return schemasErr;
  if (schemas.empty()) return {};

  std::map<counterKey, DbID> counters;
  for (const counterPlan& p : plans) {
    if (p.step != storeStep::kAll) continue;
    counters.try_emplace({p.sc->Cid.str(), schemas.at(schemaKeyOf(*p.sc)), p.sc->Metric}, 0);
  }
  std::vector<counterKey> counterRows;
  for (const auto& [key, id] : counters) counterRows.push_back(key);
  base::Error err = upsertRows(
      tx, counterRows,
      [](int n) {
        return tableCounter().InsertOrSet().Cols2insertValsExpr(n).Returning("id,cid,rids,metric");
      },
      appendColumns<counterKey>,
      [&](const Scanner& row) {
        Counter c;
        base::Error e = scanCounterLean(row, c);
        counters[{c.CID.str(), c.Rids, c.Metric}] = c.Id;
        return e;
      });
  if (err) {
    Logger().Error("upsertCounter() failed", plogger::Err(err));
    return err;
  }

  std::map<editionKey, DbID> editions;
  for (counterPlan& p : plans) {
    if (p.step != storeStep::kAll) continue;
    p.cntrId = counters.at({p.sc->Cid.str(), schemas.at(schemaKeyOf(*p.sc)), p.sc->Metric});
    for (const statsprovider::CounterMetadata& m : p.sc->Metadata) {
      editions.try_emplace(editionKeyOf(p.cntrId, m), 0);
    }
  }
  std::vector<editionKey> editionRows;
  for (const auto& [key, id] : editions) editionRows.push_back(key);
  err = upsertRows(
      tx, editionRows,
      [](int n) {
        return tableCounterMetadata().InsertOrSet().Cols2insertValsExpr(n).Returning(
            "id,counter,mid,s_type,units,scale");
      },
      appendColumns<editionKey>,
      [&](const Scanner& row) {
        CounterMetadata m;
        base::Error e = scanEditionRow(row, m);
        editions[{m.Counter, m.MID, m.SampleType.str(), m.Units.str(), m.Scale.str()}] = m.Id;
        return e;
      });
  if (err) {
    Logger().Error("upsertCounterMetadata() failed", plogger::Err(err));
    return err;
  }
  for (counterPlan& p : plans) {
    if (p.step != storeStep::kAll) continue;
    for (const statsprovider::CounterMetadata& m : p.sc->Metadata) {
      p.metasIds.push_back(editions.at(editionKeyOf(p.cntrId, m)));
    }
  }
  return {};
}

// Writes the provider's links to the editions of every counter that needs them, with the
// reported statuses: exactly one row per edition.
base::Error storeLinks(DbpqOrTx& tx, DbID pid, const std::vector<counterPlan>& plans) {
  struct link {
    DbID metaId;
    std::string status;
  };
  std::vector<link> links;
  for (const counterPlan& p : plans) {
    if (p.step == storeStep::kNone) continue;
    for (std::size_t i = 0; i < p.metasIds.size(); ++i) {
      links.push_back({p.metasIds[i], p.sc->Metadata[i].Status.str()});
    }
  }
  const TableModel& pc = tablePxC();
  for (std::size_t from = 0; from < links.size(); from += kRowsPerStatement) {
    const std::size_t n = std::min(kRowsPerStatement, links.size() - from);
    const std::string sqlcmd = pc.Insert()
                                   .Cols2insertValsExpr(static_cast<int>(n))
                                   .OnConflict(pc.colsUnique())
                                   .USet("ed_status=EXCLUDED.ed_status")
                                   .Any();
    SqlArgs args;
    args.reserve(n * 3);
    for (std::size_t i = from; i < from + n; ++i) {
      args.emplace_back(pid);
      args.emplace_back(links[i].metaId);
      args.emplace_back(links[i].status);
    }
    if (base::Error err = tx.exec(static_cast<int64_t>(n), sqlcmd, args).err) {
      Logger().Error("upsertProviderXCounterMetadata() failed", plogger::Err(err));
      return err;
    }
  }
  return {};
}

}  // namespace

std::optional<UpsertedCounters> StateDB::UpsertStatsCountersAtOnce(
    DbID pid, std::span<const StatsCounter> counters) {
  UpsertedCounters out;
  out.Counters.resize(counters.size());
  tally t;
  std::vector<counterPlan> plans;
  std::vector<std::size_t> at;  // the list position of each plan
  for (std::size_t i = 0; i < counters.size(); ++i) {
    if (pid == 0 || statsprovider::IsBadStatsCounter(&counters[i])) {
      ++t.bad;
      out.Counters[i].Err = dbpqErrBadInput();
      continue;
    }
    plans.emplace_back().sc = &counters[i];
    at.push_back(i);
  }
  if (plans.empty()) {
    t.apply(*tele_, plans);
    return out;
  }

  bool staleLinks = false;
  base::Error err = xactFunc(*dbpq_, [&](DbpqTx& tx) -> base::Error {
    auto [exists, existsErr] = providerExists(tx, pid);
    if (existsErr) return existsErr;
    if (!exists) return dbpqErrRowIdNotPresent();
    if (base::Error e = findCounters(tx, plans, t)) return e;
    if (base::Error e = compareEditions(tx, pid, plans, t, staleLinks)) return e;
    // Nothing is written yet: the rollback leaves the list to the upsert of each counter.
    if (staleLinks) return base::Error::New("the provider no longer reports some editions");
    if (base::Error e = storeCounters(tx, plans)) return e;
    return storeLinks(tx, pid, plans);
  });
  if (err) {
    if (!staleLinks) {
      Logger().Warn("Could not store the provider's counter list at once", plogger::Int("pid", pid),
                    plogger::Err(err));
    }
    return std::nullopt;
  }

  t.apply(*tele_, plans);
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const counterPlan& p = plans[k];
    out.Counters[at[k]].Id = p.cntrId;
    for (std::size_t i = 0; i < p.metasIds.size(); ++i) {
      out.Handles.insert_or_assign(p.metasIds[i], CidMid{p.sc->Cid, p.sc->Metadata[i].Mid});
    }
  }
  return out;
}

}  // namespace peldor::dbs
