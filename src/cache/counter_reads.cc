/*
 * Reads counters, their editions and the provider links from the state database, and sets the
 * status of one link. The filtered SELECTs grow their text and argument list side by side, so the
 * n-th question mark belongs to the n-th argument. Row callbacks scan into a local record and
 * collect it in the method's own container; when the statement ends in an error, that container is
 * dropped and an empty value goes back with the error.
 */
#include <array>
#include <utility>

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

// The outer GROUP BY names the aliases cntid and pcpid, and the column order must match the Scan
// targets in SelectCounters. WHERE 1=1 lets a condition start with AND whether or not another
// precedes it.
const std::string kSelectCounters =
    "SELECT c.id AS cntid, c.cid, c.rids, c.metric, pc.pid AS pcpid, pc.counter_metadata, "
    "pc.ed_status, pc.ed_status_ts FROM counter c JOIN counter_metadata cm ON cm.counter=c.id "
    "JOIN provider_x_cntrmeta pc ON pc.counter_metadata=cm.id WHERE 1=1";
const std::string kSelectMetas =
    "SELECT cm.id AS cmid, cm.counter AS cmcntr, cm.mid, cm.s_type, cm.units, cm.scale, pc.pid AS "
    "pcpid, pc.counter_metadata, pc.ed_status, pc.ed_status_ts FROM counter_metadata cm JOIN "
    "provider_x_cntrmeta pc ON (pc.counter_metadata=cm.id) WHERE 1=1";
// Takes Unix seconds and compares inclusively: 946684800 becomes '2000-01-01 00:00:00', so a link
// stamped at that very second still passes.
const std::string kSinceCondition = " AND pc.ed_status_ts >= DATETIME(?, 'unixepoch')";

}  // namespace

// The operator becomes part of the SQL text, where it cannot be bound as an argument, so it must
// equal one of these spellings exactly; "==" is refused although SQLite accepts it.
bool isAcceptedCmpr(std::string_view cmpr) {
  static constexpr std::array<std::string_view, 7> kAccepted = {"<",  "<=", "=", "<>",
                                                                ">=", ">",  ""};
  for (std::string_view a : kAccepted) {
    if (a == cmpr) return true;
  }
  return false;
}

base::Result<std::vector<dbs::CounterMetadata>> selectCounterMetadata(
    DbOrDbTx db, bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
    const statsprovider::CounterEditionStatus& cntEdStatus) {
  if (!isAcceptedCmpr(cmpr)) return {{}, sqliteErrBadInput()};
  std::string inner = kSelectMetas;
  Args args;
  if (pid != 0) {
    inner += " AND pc.pid = ?";
    args.emplace_back(pid);
  }
  if (cntrId != 0) {
    inner += " AND cm.counter = ?";
    args.emplace_back(cntrId);
  }
  if (sinceSec != 0) {
    inner += kSinceCondition;
    args.emplace_back(sinceSec);
  }
  // An empty cmpr leaves out the condition and its argument together, so cntEdStatus is then
  // ignored.
  if (!cmpr.empty()) {
    inner.append(" AND pc.ed_status").append(cmpr).append(" ?");
    args.emplace_back(cntEdStatus.value);
  }
  inner += " ORDER BY pc.pid, pc.ed_status, cm.counter, cm.id";
  // Two providers linked to the same two editions give four rows when grouped with pcpid and two
  // without it. In the second case the provider, status and status time of a row come from just
  // one of the edition's links.
  const std::string sqlcmd =
      "SELECT * from (" + inner + ")" +
      (isResultPxC ? " GROUP BY pcpid,cmid,cmcntr" : " GROUP BY cmid,cmcntr");
  std::vector<dbs::CounterMetadata> metas;
  base::Error err = query(
      db,
      [&](const Scanner& row) {
        dbs::CounterMetadata m;
        std::string sType, units, scale, status;
        // Fills the slot of pc.counter_metadata, which the join makes equal to the cm.id already
        // held in m.Id.
        std::nullptr_t dropped;
        base::Error e = row.Scan(&m.Id, &m.Counter, &m.MID, &sType, &units, &scale, &m.PID,
                                 &dropped, &status, &m.EdStatusAt);
        m.SampleType = statsprovider::CounterType(std::move(sType));
        m.Units = statsprovider::Unit(std::move(units));
        m.Scale = statsprovider::UnitFactor(std::move(scale));
        m.EdStatus = statsprovider::CounterEditionStatus(std::move(status));
        metas.push_back(std::move(m));
        return e;
      },
      sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(metas), {}};
}

base::Result<std::vector<dbs::CounterMetadata>> Cache::SelectCounterMetadata(
    bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec, std::string_view cmpr,
    const statsprovider::CounterEditionStatus& cntEdStatus) {
  return selectCounterMetadata(*stateDB_, isResultPxC, pid, cntrId, sinceSec, cmpr, cntEdStatus);
}

// The join runs through the editions, so a counter with two editions linked by one provider gives
// two inner rows. Grouping folds them into one, and EdStatusAt then comes from one of the folded
// links.
base::Result<std::vector<dbs::Counter>> Cache::SelectCounters(bool isResultPxC, DbID pid,
                                                              std::string_view cid,
                                                              int64_t sinceSec) {
  std::string inner = kSelectCounters;
  Args args;
  if (pid != 0) {
    inner += " AND pc.pid = ?";
    args.emplace_back(pid);
  }
  if (!cid.empty()) {
    inner += " AND c.cid = ?";
    args.emplace_back(std::string(cid));
  }
  if (sinceSec != 0) {
    inner += kSinceCondition;
    args.emplace_back(sinceSec);
  }
  inner += " ORDER BY pc.pid, pc.ed_status_ts, c.id DESC";
  const std::string sqlcmd = "SELECT * from (" + inner + ")" +
                             (isResultPxC ? " GROUP BY pcpid, cntid" : " GROUP BY cntid");
  std::vector<dbs::Counter> counters;
  base::Error err = query(
      *stateDB_,
      [&](const Scanner& row) {
        dbs::Counter c;
        std::string cidText;
        std::nullptr_t dropped;
        base::Error e = row.Scan(&c.Id, &cidText, &c.Rids, &c.Metric, &c.PID, &dropped, &dropped,
                                 &c.EdStatusAt);
        c.CID = statsprovider::CID(std::move(cidText));
        counters.push_back(std::move(c));
        return e;
      },
      sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(counters), {}};
}

// DISTINCT is needed because counters that differ in cid or schema can share a metric.
base::Result<std::vector<std::string>> Cache::GetAllMetrics() {
  std::vector<std::string> metrics;
  base::Error err = query(*stateDB_,
                          [&](const Scanner& row) {
                            std::string m;
                            base::Error e = row.Scan(&m);
                            metrics.push_back(std::move(m));
                            return e;
                          },
                          "SELECT DISTINCT metric FROM counter ORDER BY metric", {});
  if (err) return {{}, err};
  return {std::move(metrics), {}};
}

// An unknown metaId is an error here, not an empty result; callers can recognise it with
// IsSqlNoRows.
base::Result<dbs::CidMid> Cache::GetCidMidById(DbID metaId) {
  dbs::CidMid cm;
  base::Error err = queryRow(*stateDB_,
                             [&](const Scanner& row) {
                               std::string cid;
                               base::Error e = row.Scan(&cid, &cm.MID);
                               cm.CID = statsprovider::CID(std::move(cid));
                               return e;
                             },
                             "SELECT cid, mid FROM counter_metadata cm JOIN counter c ON "
                             "(c.id=cm.counter) WHERE cm.id = ?",
                             {metaId});
  if (err) return {{}, err};
  return {std::move(cm), {}};
}

// The base and where texts stay apart until the end because the type filter adds a JOIN, which has
// to stand before WHERE. Arguments go in as cid, metric pattern, types, the order of their
// question marks in the finished text.
base::Result<std::map<DbID, dbs::CidMid>> Cache::SelectCidMids(
    std::string_view cid, std::string_view metric, const std::vector<std::string>& types) {
  std::string base =
      "SELECT cm.id AS cmid, c.cid, cm.mid FROM counter_metadata cm JOIN counter c ON "
      "(c.id=cm.counter)";
  std::string where = " WHERE 1=1 ";
  Args args;
  if (!cid.empty()) {
    where += " AND c.cid = ?";
    args.emplace_back(std::string(cid));
  }
  if (!metric.empty()) {
    const likeFragment like = whereLIKE(metric, "?");
    // A pattern that whereLIKE refuses, such as "n*t", gives an empty map without an error, so to
    // the caller it looks like a metric that matches nothing.
    if (!like.ok) {
      Loggers().Logger().Debug("invalid-bad metric param",
                               plogger::String("metric", std::string(metric)));
      return {std::map<DbID, dbs::CidMid>{}, {}};
    }
    where += " AND c.metric " + like.fragment;
    args.emplace_back(like.pattern);
  }
  // EXCEPT takes the schema's types away from the requested ones, and nothing may be left. For a
  // schema with HOST and NIC, asking for both leaves 0 rows and passes, while asking for VM leaves
  // 1 and fails. Further types in the schema make no difference.
  if (!types.empty()) {
    base += " JOIN rsrc_id_schema rs ON (rs.id=c.rids)";
    std::string values;
    for (size_t i = 0; i < types.size(); ++i) {
      if (i > 0) values += ',';
      values += "(?)";
      args.emplace_back(types[i]);
    }
    where += " AND 0 = (SELECT COUNT(*) FROM (SELECT * FROM (VALUES" + values +
             ") AS zparamtypes EXCEPT SELECT type_ FROM rsrc_id_def rd WHERE rd.id IN(" +
             splitRsrcIdDefs(" WHERE id = c.rids") + ")))";
  }
  const std::string sqlcmd = "SELECT * from (" + base + where + ") GROUP BY cmid";
  std::map<DbID, dbs::CidMid> out;
  base::Error err = query(
      *stateDB_,
      [&](const Scanner& row) {
        DbID id = 0;
        dbs::CidMid cm;
        std::string cidText;
        base::Error e = row.Scan(&id, &cidText, &cm.MID);
        cm.CID = statsprovider::CID(std::move(cidText));
        out[id] = std::move(cm);
        return e;
      },
      sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(out), {}};
}

base::Result<std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>>
Cache::GetExpandedCounterMetadataSummarys(DbID pid) {
  if (pid == 0) return {{}, sqliteErrBadInput()};
  // The recursion splits the comma-separated rsrc_id_defs. For "7,9" the seed holds "7,9,"; the
  // next step cuts off "7" and leaves "9,", the one after cuts off "9" and leaves an empty string,
  // which ends it. The comma added to the seed lets the last id be cut like the others.
  static const std::string sqlcmd =
      "SELECT cmddata.id, cid, mid, ed_status, key_, type_ FROM "
      "(WITH RECURSIVE cmd(id, cid, mid, ed_status, rsrc_id_def, str) AS ( "
      "SELECT id, cid, mid, ed_status, '', rsrc_id_defs||',' FROM (SELECT cm.id, cid, mid, "
      "ed_status, rsrc_id_defs FROM "
      "counter_metadata cm JOIN provider_x_cntrmeta pc\tON (pc.counter_metadata=cm.id) JOIN "
      "counter c ON "
      "(c.id=cm.counter) JOIN rsrc_id_schema rs ON (rs.id=c.rids) WHERE pc.pid = ?) As innerQuery "
      "UNION ALL SELECT "
      "id, cid, mid, ed_status, "
      "substr(str, 0, instr(str, ',')), "
      "substr(str, instr(str, ',')+1) "
      "FROM cmd WHERE str!='') "
      "SELECT cmd.id, cmd.cid, cmd.mid, cmd.ed_status, cmd.rsrc_id_def as rids FROM cmd where "
      "cmd.rsrc_id_def != '') "
      "AS cmddata JOIN rsrc_id_def rd ON (rd.id=rids) ORDER BY cmddata.id, cid, ed_status;";
  std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>> out;
  base::Error err =
      query(*stateDB_,
            [&](const Scanner& row) -> base::Error {
              dbs::ExpandedCounterMetadataSummary s;
              std::string cid, status, type;
              if (base::Error e = row.Scan(&s.Id, &cid, &s.CidMid.MID, &status, &s.Key, &type))
                return e;
              s.CidMid.CID = statsprovider::CID(cid);
              s.EdStatus = statsprovider::CounterEditionStatus(std::move(status));
              s.RsrcType = pcommon::RsrcType(std::move(type));
              std::vector<dbs::ExpandedCounterMetadataSummary>& list = out[s.CidMid.CID];
              bool merged = false;
              // An edition arrives in one row per schema definition. The first row creates the
              // summary and later ones only add to its TypeMap, so HOST/@self and NIC/nic end as
              // one summary with two entries. A repeated type keeps the later key.
              for (dbs::ExpandedCounterMetadataSummary& have : list) {
                if (have.Id != s.Id) continue;
                have.TypeMap[s.RsrcType] = s.Key;
                merged = true;
              }
              if (!merged) {
                s.TypeMap[s.RsrcType] = s.Key;
                list.push_back(std::move(s));
              }
              return {};
            },
            sqlcmd, {pid});
  if (err) return {{}, err};
  return {std::move(out), {}};
}

base::Error Cache::UpdateEditionStatus(DbID pid, DbID metaId,
                                       const statsprovider::CounterEditionStatus& edSatus) {
  if (pid == 0) return sqliteErrBadInput();
  base::Error err = exec(*stateDB_, 1,
                         "UPDATE provider_x_cntrmeta SET ed_status = ? WHERE pid = ? AND "
                         "counter_metadata = ?",
                         {edSatus.value, pid, metaId})
                        .err;
  // A row count other than one means that pid has no link to metaId, so the general row-count
  // error is turned into the one for a missing row id.
  if (isSqliteErrorErr(err, errRowsAffectedUnexpected().Text())) return sqliteErrRowIDNotPresent();
  return err;
}

}  // namespace peldor::cache
