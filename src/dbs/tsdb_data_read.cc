#include "dbs/tsdb_data_read.h"

#include <fmt/format.h>

#include <limits>

#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

struct dataPoint {
  DbID rsrcAddr = 0;
  DbID cntred = 0;
  int64_t tsSec = 0;
  double val = 0;
};

// "col IN ($n,...)" with one placeholder per id, the ids appended to args.
std::string inList(std::string_view col, const std::vector<int64_t>& ids, SqlArgs& args) {
  std::string out = fmt::format("{} IN (", col);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out.push_back(',');
    args.emplace_back(ids[i]);
    out += fmt::format("${}", args.size());
  }
  out.push_back(')');
  return out;
}

}  // namespace

dataPageQuery dataPageSql(const std::vector<int64_t>& rsrcaddrIds,
                          const std::vector<DbID>& cntredIds, int64_t tsStart,
                          int64_t tsEndExclusive, int64_t offset, int limit) {
  dataPageQuery q;
  q.sqlcmd = "SELECT dtr.rsrcaddr,dtr.cntred,dtr.tstz,dtr.val FROM stats_data dtr";
  std::vector<std::string> conds;
  if (!rsrcaddrIds.empty()) conds.push_back(inList("rsrcaddr", rsrcaddrIds, q.args));
  if (!cntredIds.empty()) conds.push_back(inList("cntred", cntredIds, q.args));
  if (tsStart > 0) {
    q.args.emplace_back(tsStart);
    conds.push_back(fmt::format("to_timestamp(${}) <= tstz", q.args.size()));
  }
  if (tsEndExclusive != std::numeric_limits<int64_t>::max()) {
    q.args.emplace_back(tsEndExclusive);
    conds.push_back(fmt::format("tstz < to_timestamp(${})", q.args.size()));
  }
  for (size_t i = 0; i < conds.size(); ++i) q.sqlcmd += (i == 0 ? " WHERE " : " AND ") + conds[i];
  // One total order whether or not the caller asked for one: a page ends inside a second and the
  // next skips that second's first rows, which only works when they come back in the same order.
  // The partitions' key (tstz, rsrcaddr, cntred) serves it.
  q.sqlcmd += " ORDER BY tstz,rsrcaddr,cntred";
  if (limit > 0) q.sqlcmd += fmt::format(" LIMIT {}", limit);
  if (offset > 0) q.sqlcmd += fmt::format(" OFFSET {}", offset);
  return q;
}

base::Error Tsdb::GetDataPage(bool /*orderBy*/, const std::vector<int64_t>& rsrcaddrIds,
                              const std::vector<DbID>& cntredIds, int64_t tsStart,
                              int64_t tsEndExclusive, int64_t offset, int limit,
                              const processDataPoint& visit) {
  const dataPageQuery q =
      dataPageSql(rsrcaddrIds, cntredIds, tsStart, tsEndExclusive, offset, limit);
  Logger().Info("GetDataPage():", plogger::String("sqlcmd", q.sqlcmd));
  if (closed_) return newDbpqError(kCodeCouldNotExecQuery, ErrDbClosed(), q.sqlcmd);
  // The page is read whole and the connection handed back before the visitor runs: a visitor
  // that asks the store again must not wait for the connection its own read holds.
  std::vector<dataPoint> page;
  if (limit > 0) page.reserve(static_cast<size_t>(limit));
  base::Error err = dbpq_->query(
      [&page](const Scanner& row) -> base::Error {
        dataPoint dp;
        base::Time tstz;
        base::Error e = row.Scan(&dp.rsrcAddr, &dp.cntred, &tstz, &dp.val);
        if (e) return e;
        dp.tsSec = base::UnixSeconds(tstz);
        page.push_back(dp);
        return {};
      },
      q.sqlcmd, q.args);
  for (const dataPoint& dp : page) visit(dp.rsrcAddr, dp.cntred, dp.tsSec, dp.val);
  return err;
}

base::Error Tsdb::GetData(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                          const std::vector<DbID>& cntredIds, int64_t tsStart,
                          int64_t tsEndExclusive, const processDataPoint& visit) {
  return GetDataPage(orderBy, rsrcaddrIds, cntredIds, tsStart, tsEndExclusive, 0, 0, visit);
}

base::Error Tsdb::FlushBuffers() { return {}; }

}  // namespace peldor::dbs
