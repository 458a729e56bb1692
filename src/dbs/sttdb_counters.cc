/*
 * Builds and runs the catalogue reads and the update of a link's status. The statement builders
 * grow the conditions and the argument list side by side, so that a placeholder's number is its
 * argument's position. Free functions run the statements on a pool or a transaction, and the
 * StateDB methods pass their own pool. The row readers take columns by position, so a change to a
 * column list must be matched in its reader.
 */
#include "dbs/sttdb_counters.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_rids.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// The comparisons allowed between ed_status and a status; they are written into the statement,
// so only these texts are ever accepted.
constexpr std::array<std::string_view, 6> kEdStatusCmprs = {"<", "<=", "=", "<>", ">=", ">"};

// The filters of a read: conditions joined by " AND ", their arguments in placeholder order.
struct whereFilters {
  // Conditions are kept here while the arguments go into the caller's list, which must outlive
  // this object. Numbering continues from what that list already holds, so callers start with an
  // empty one.
  std::vector<std::string> conds;
  SqlArgs& args;

  // Adds cond, where "{}" stands for the next placeholder, with its argument.
  void add(std::string_view cond, SqlArg arg) {
    // The argument is pushed first so that size() is already its number, counted from 1. With pid
    // 7 and cid "x" the conditions become pc.pid=$1 and c.cid=$2; with pid 0 the cid condition
    // gets $1 instead.
    args.push_back(std::move(arg));
    conds.push_back(fmt::format(fmt::runtime(cond), fmt::format("${}", args.size())));
  }
  void applyTo(SqlCmd& cmd) const {
    for (const std::string& cond : conds) cmd.Where(cond);
  }
};

// Runs a statement and turns each row into a T through the given reader. A new T is made for each
// row, so no value carries over from the row before.
template <class T>
base::Result<std::vector<T>> readRows(DbpqOrTx& dbtx, const std::string& sqlcmd,
                                      const SqlArgs& args,
                                      base::Error (*scan)(const Scanner& row, T& rec)) {
  std::vector<T> out;
  base::Error err = dbtx.query(
      [&](const Scanner& row) {
        T rec;
        base::Error e = scan(row, rec);
        out.push_back(std::move(rec));
        return e;
      },
      sqlcmd, args);
  // A record is appended even if its scan failed, so on an error the collected list is dropped and
  // an empty one returned.
  if (err) return {{}, err};
  return {std::move(out), {}};
}

// Reads a one-column list of texts.
base::Result<std::vector<std::string>> readTexts(DbpqOrTx& dbtx, const std::string& sqlcmd) {
  std::vector<std::string> out;
  base::Error err = dbtx.query(
      [&](const Scanner& row) {
        std::string s;
        base::Error e = row.Scan(&s);
        out.push_back(std::move(s));
        return e;
      },
      sqlcmd);
  if (err) return {{}, err};
  return {std::move(out), {}};
}

}  // namespace

base::Error scanCounter(const Scanner& row, Counter& c) {
  // Scan needs a target for each selected column, in order; the link's metadata id and status are
  // read into locals and discarded because Counter does not take them here.
  DbID dropMeta = 0;
  std::string dropStatus, cid;
  base::Error err =
      row.Scan(&c.Id, &cid, &c.Rids, &c.Metric, &c.PID, &dropMeta, &dropStatus, &c.EdStatusAt);
  c.CID = statsprovider::CID(std::move(cid));
  return err;
}

// For statements that select only the counter's own four columns; the link fields of c are left as
// the caller set them.
base::Error scanCounterLean(const Scanner& row, Counter& c) {
  std::string cid;
  base::Error err = row.Scan(&c.Id, &cid, &c.Rids, &c.Metric);
  c.CID = statsprovider::CID(std::move(cid));
  return err;
}

base::Error scanCounterMetadataFull(const Scanner& row, CounterMetadata& m) {
  DbID dropMeta = 0;
  std::string sType, units, scale, edStatus;
  base::Error err = row.Scan(&m.Id, &m.Counter, &m.MID, &sType, &units, &scale, &m.PID, &dropMeta,
                             &edStatus, &m.EdStatusAt);
  m.SampleType = statsprovider::CounterType(std::move(sType));
  m.Units = statsprovider::Unit(std::move(units));
  m.Scale = statsprovider::UnitFactor(std::move(scale));
  m.EdStatus = statsprovider::CounterEditionStatus(std::move(edStatus));
  return err;
}

base::Error scanExpandedSummary(const Scanner& row, ExpandedCounterMetadataSummary& e) {
  std::string cid, edStatus, rsrcType;
  base::Error err = row.Scan(&e.Id, &cid, &e.CidMid.MID, &edStatus, &e.Key, &rsrcType);
  e.CidMid.CID = statsprovider::CID(std::move(cid));
  e.EdStatus = statsprovider::CounterEditionStatus(std::move(edStatus));
  e.RsrcType = pcommon::RsrcType(std::move(rsrcType));
  // The map starts with this row's own pair, so that GetExpandedCounterMetadataSummarys can fold
  // the edition's further rows in by adding to it.
  e.TypeMap = {{e.RsrcType, e.Key}};
  return err;
}

const TableModel& tableCounter() {
  // Built on first use, which C++ guarantees happens once even with concurrent callers, and never
  // deleted, so the reference stays valid during program exit too. The other table models here
  // work the same way.
  static const TableModel* const t = new TableModel({.name = "counter",
                                                     .alias = "c",
                                                     .colId = "id",
                                                     .cols2insert = "cid,rids,metric",
                                                     .colsUnique = "cid,rids,metric"});
  return *t;
}

const TableModel& tableCounterMetadata() {
  static const TableModel* const t =
      new TableModel({.name = "counter_metadata",
                      .alias = "cm",
                      .colId = "id",
                      .cols2insert = "counter,mid,s_type,units,scale",
                      .colsUnique = "counter,mid,s_type,units,scale"});
  return *t;
}

const TableModel& tablePxC() {
  // This model names no id column: a link is identified by its provider and metadata id together,
  // the pair UpdateEditionStatus selects by.
  static const TableModel* const t =
      new TableModel({.name = "provider_x_cntrmeta",
                      .alias = "pc",
                      .cols2insert = "pid,counter_metadata,ed_status",
                      .colsUnique = "pid,counter_metadata"});
  return *t;
}

bool isAcceptedEdStatusCmpr(std::string_view cmpr) {
  return cmpr.empty() ||
         std::find(kEdStatusCmprs.begin(), kEdStatusCmprs.end(), cmpr) != kEdStatusCmprs.end();
}

// DISTINCT ON keeps the first row of each group in ORDER BY order, and PostgreSQL wants the group
// columns to lead that order. The newest link therefore supplies the provider and time. If counter
// 5 is linked by provider 1 at second 100 and by provider 2 at second 200, the plain form gives
// one row with provider 2, and isResultPxC gives one row for each provider.
std::string sqlSelectCounters(bool isResultPxC, DbID pid, std::string_view cid, int64_t sinceSec,
                              SqlArgs& args) {
  SqlCmd cmd = tableCounter().Select();
  if (isResultPxC) {
    cmd.DistinctOn({"pc.pid", "c.id"}).OrderBy({"pc.pid", "c.id", "ed_status_ts DESC"});
  } else {
    cmd.DistinctOn({"c.id"}).OrderBy({"c.id", "ed_status_ts DESC"});
  }
  cmd.Cols("c.id,c.cid,c.rids,c.metric,pc.pid,pc.counter_metadata,pc.ed_status,pc.ed_status_ts")
      .Join(tableCounterMetadata(), "counter", "=", "c.id", joinType::kJoin)
      .Join(tablePxC(), "counter_metadata", "=", "cm.id", joinType::kJoin);
  whereFilters where{{}, args};
  if (pid != 0) where.add("pc.pid={}", pid);
  if (!cid.empty()) where.add("c.cid={}", cid);
  // sinceSec counts seconds since the Unix epoch, which to_timestamp converts for the comparison
  // with the timestamp column.
  if (sinceSec != 0) where.add("ed_status_ts>=to_timestamp({})", sinceSec);
  where.applyTo(cmd);
  return cmd.Any();
}

std::string sqlSelectCounterMetadata(bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec,
                                     std::string_view cmpr,
                                     const statsprovider::CounterEditionStatus& cntEdStatus,
                                     SqlArgs& args) {
  // Sorting by ed_status last makes the lowest status text the row that DISTINCT ON keeps. The
  // filters apply before that choice: with "<>" and "CURRENT", an edition's CURRENT links are gone
  // first, and the lowest of its other statuses is returned.
  SqlCmd cmd = tableCounterMetadata().Select();
  if (isResultPxC) {
    cmd.DistinctOn({"pc.pid", "cm.counter", "cm.id"})
        .OrderBy({"pc.pid", "cm.counter", "cm.id", "ed_status"});
  } else {
    cmd.DistinctOn({"cm.counter", "cm.id"}).OrderBy({"cm.counter", "cm.id", "ed_status"});
  }
  cmd.Cols(
         "cm.id,cm.counter,cm.mid,cm.s_type,cm.units,cm.scale,pc.pid,pc.counter_metadata,"
         "pc.ed_status,pc.ed_status_ts")
      .Join(tablePxC(), "counter_metadata", "=", "cm.id", joinType::kJoin);
  whereFilters where{{}, args};
  if (pid != 0) where.add("pc.pid={}", pid);
  if (cntrId != 0) where.add("cm.counter={}", cntrId);
  if (sinceSec != 0) where.add("ed_status_ts>=to_timestamp({})", sinceSec);
  // Formatted twice: here "{}" takes the comparison and "{{}}" leaves a "{}" for add() to number.
  // With ">=" and only a pid filter before it, the text goes from "ed_status>={}" to
  // "ed_status>=$2".
  if (!cmpr.empty()) where.add(fmt::format("ed_status{}{{}}", cmpr), cntEdStatus.str());
  where.applyTo(cmd);
  return cmd.Any();
}

base::Result<std::vector<Counter>> selectCounters(DbpqOrTx& dbtx, bool isResultPxC, DbID pid,
                                                  std::string_view cid, int64_t sinceSec) {
  SqlArgs args;
  const std::string sqlcmd = sqlSelectCounters(isResultPxC, pid, cid, sinceSec, args);
  Logger().Debug("selectCounters()", plogger::String("sqlcmd", sqlcmd));
  return readRows(dbtx, sqlcmd, args, scanCounter);
}

base::Result<std::vector<CounterMetadata>> selectCounterMetadata(
    DbpqOrTx& dbtx, bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec,
    std::string_view cmpr, const statsprovider::CounterEditionStatus& cntEdStatus) {
  // The builder writes cmpr into the statement text without checking it, so this test has to come
  // before the call.
  if (!isAcceptedEdStatusCmpr(cmpr)) return {{}, dbpqErrBadInput()};
  SqlArgs args;
  const std::string sqlcmd =
      sqlSelectCounterMetadata(isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus, args);
  Logger().Debug("selectCounterMetadata()", plogger::String("sqlcmd", sqlcmd));
  return readRows(dbtx, sqlcmd, args, scanCounterMetadataFull);
}

base::Result<std::vector<Counter>> StateDB::SelectCounters(bool isResultPxC, DbID pid,
                                                           std::string_view cid, int64_t sinceSec) {
  return selectCounters(*dbpq_, isResultPxC, pid, cid, sinceSec);
}

base::Result<std::vector<CounterMetadata>> StateDB::SelectCounterMetadata(
    bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
    const statsprovider::CounterEditionStatus& cntEdStatus) {
  return selectCounterMetadata(*dbpq_, isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus);
}

base::Result<std::vector<std::string>> StateDB::GetAllMetrics() {
  static const std::string sqlcmd =
      tableCounter().Select().DistinctOn({"metric"}).Cols("metric").OrderBy({"metric"}).Any();
  return readTexts(*dbpq_, sqlcmd);
}

base::Result<std::vector<pcommon::RsrcType>> StateDB::GetAllRsrcTypes() {
  static const std::string sqlcmd =
      tableRsrcIdDef().Select().DistinctOn({"type_"}).Cols("type_").OrderBy({"type_"}).Any();
  auto [texts, err] = readTexts(*dbpq_, sqlcmd);
  if (err) return {{}, err};
  std::vector<pcommon::RsrcType> types;
  types.reserve(texts.size());
  for (std::string& t : texts) types.emplace_back(std::move(t));
  return {std::move(types), {}};
}

base::Result<std::map<statsprovider::CID, std::vector<ExpandedCounterMetadataSummary>>>
StateDB::GetExpandedCounterMetadataSummarys(DbID pid) {
  if (pid == 0) return {{}, dbpqErrBadInput()};
  // The name rids has two meanings here. In the inner joins it is the counter's schema id; in the
  // inner result it is one definition id unnested from that schema's array, which the outer join
  // looks up. A schema with definitions 7 and 8 thus gives two rows for each linked edition.
  // Ordering by metadata id first is what the merging below relies on.
  static const std::string sqlcmd =
      "SELECT cmd.id,cid,mid,ed_status,key_,type_ FROM (SELECT "
      "cm.id,cid,mid,ed_status,UNNEST(rsrc_id_defs) as rids FROM counter_metadata cm JOIN "
      "provider_x_cntrmeta pc ON (pc.counter_metadata=cm.id) JOIN counter c ON "
      "(c.id=cm.counter) JOIN rsrc_id_schema rs ON (rs.id=rids) WHERE pc.pid=$1) as cmd JOIN "
      "rsrc_id_def rd ON (rd.id=rids) ORDER BY cmd.id,cid,ed_status";
  Logger().Debug("GetExpandedCounterMetadataSummarys()", plogger::String("sqlcmd", sqlcmd));
  std::map<statsprovider::CID, std::vector<ExpandedCounterMetadataSummary>> out;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        ExpandedCounterMetadataSummary rec;
        if (base::Error e = scanExpandedSummary(row, rec)) return e;
        std::vector<ExpandedCounterMetadataSummary>& list = out[rec.CidMid.CID];
        // Rows come ordered by metadata id, so an edition's rows are adjacent.
        if (!list.empty() && list.back().Id == rec.Id) {
          // Only the map grows; Key and RsrcType of the stored entry stay those of the edition's
          // first row.
          list.back().TypeMap[rec.RsrcType] = rec.Key;
        } else {
          list.push_back(std::move(rec));
        }
        return base::Error{};
      },
      sqlcmd, {pid});
  if (err) return {{}, err};
  return {std::move(out), {}};
}

cidMidsQuery sqlSelectCidMids(std::string_view cid, std::string_view metric,
                              const std::vector<std::string>& types) {
  SqlCmd cmd = tableCounterMetadata().Select();
  cmd.DistinctOn({"cm.id"})
      .Cols("cm.id,cid,mid")
      .Join(tableCounter(), "id", "=", "cm.counter", joinType::kJoin);
  // Only the type condition refers to the schema table, so the join is left out when no types are
  // asked for.
  if (!types.empty()) cmd.Join(tableRids(), "id", "=", "c.rids", joinType::kJoin);
  cidMidsQuery q;
  whereFilters where{{}, q.args};
  if (!cid.empty()) where.add("cid={}", std::string(cid));
  if (!metric.empty()) {
    // WhereLIKE needs its placeholder before the pattern exists, hence size() + 1 here and the
    // push right after. The clause already holds the number, so it bypasses add().
    LikeClause like = WhereLIKE(metric, fmt::format("${}", q.args.size() + 1));
    // The default result has ok false, which SelectCidMids turns into an empty map without an
    // error.
    if (!like.ok) return {};
    q.args.emplace_back(std::move(like.pattern));
    where.conds.push_back("metric" + like.clause);
  }
  // Numbering for the types starts after the arguments so far: with cid and metric both given,
  // first is 3, and the types must be pushed in the same order. The condition counts the requested
  // types the schema lacks. Asking for HOST and VM against a schema with only HOST leaves VM, so
  // the count is 1 and the row is dropped. EXCEPT removes duplicates, so a type listed twice
  // changes nothing.
  if (!types.empty()) {
    const int first = static_cast<int>(q.args.size()) + 1;
    const SqlFragment vals = ValsExprArgN(1, static_cast<int>(types.size()), first);
    for (const std::string& t : types) q.args.emplace_back(t);
    // Every requested type must be among the types of the schema's definitions: the set
    // difference is left to the database.
    where.conds.push_back(
        "0 = (SELECT COUNT(*) FROM ( (SELECT * FROM (VALUES" + vals.text +
        ") AS zparamtypes) EXCEPT (SELECT type_ FROM rsrc_id_def rd WHERE rd.id = "
        "ANY(rs.rsrc_id_defs)) ) AS zCountRemnant)");
  }
  where.applyTo(cmd);
  q.sqlcmd = cmd.Any();
  q.ok = true;
  return q;
}

base::Result<std::map<DbID, CidMid>> StateDB::SelectCidMids(std::string_view cid,
                                                            std::string_view metric,
                                                            const std::vector<std::string>& types) {
  const cidMidsQuery q = sqlSelectCidMids(cid, metric, types);
  if (!q.ok) {
    Logger().Debug("invalid-bad metric param", plogger::String("metric", std::string(metric)));
    return {{}, {}};
  }
  std::map<DbID, CidMid> out;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        DbID id = 0;
        std::string cidText;
        CidMid cm2;
        base::Error e = row.Scan(&id, &cidText, &cm2.MID);
        cm2.CID = statsprovider::CID(std::move(cidText));
        // Keyed by metadata id, which DISTINCT ON makes unique in the result, so no row overwrites
        // another.
        out[id] = std::move(cm2);
        return e;
      },
      q.sqlcmd, q.args);
  if (err) return {{}, err};
  return {std::move(out), {}};
}

base::Result<CidMid> StateDB::GetCidMidById(DbID metaId) {
  if (metaId == 0) return {{}, dbpqErrBadInput()};
  static const std::string sqlcmd =
      tableCounterMetadata()
          .Select()
          .Cols("cid,mid")
          .Join(tableCounter(), "id", "=", "cm.counter", joinType::kJoin)
          .Where("cm.id=$1")
          .Any();
  Logger().Debug("GetCidMidsById()", plogger::String("sqlcmd", sqlcmd));
  CidMid out;
  base::Error err = dbpq_->queryRow(
      [&](const Scanner& row) {
        std::string cid;
        base::Error e = row.Scan(&cid, &out.MID);
        out.CID = statsprovider::CID(std::move(cid));
        return e;
      },
      sqlcmd, {metaId});
  if (err) return {{}, err};
  return {std::move(out), {}};
}

base::Error StateDB::UpdateEditionStatus(DbID pid, DbID metaId,
                                         const statsprovider::CounterEditionStatus& edSatus) {
  if (pid == 0 || metaId == 0) return dbpqErrBadInput();
  static const std::string sqlcmd =
      tablePxC().Update().USet("ed_status=$3").Where("pid=$1").Where("counter_metadata=$2").Any();
  // The first argument is the number of rows the statement must affect. Provider and metadata id
  // are unique together, so a miss means zero rows, and that count error is turned into the
  // row-not-found error; other errors pass through. Arguments follow the placeholder numbers, not
  // their place in the text, where $3 comes first.
  auto [n, err] = dbpq_->exec(1, sqlcmd, {pid, metaId, edSatus.str()});
  if (err && isDbpqErrorErr(err, kRowsAffectedUnexpectedText)) {
    return newDbpqError(kCodeRowIdNotPresent, {}, sqlcmd);
  }
  return err;
}

}  // namespace peldor::dbs
