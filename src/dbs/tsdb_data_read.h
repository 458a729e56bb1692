// Reading samples back from the time-series store, filtered by address ids, counter-edition ids
// and a time range, and paged.
//
// Threads: any number of reads may run at once. No connection is held while the caller's
// visitor runs, so a visitor may use the store itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/tsdb.h"

namespace peldor::dbs {

// Called once per row, in the order of the result.
using processDataPoint = std::function<void(DbID rsrcAddr, DbID cntred, int64_t tsSec, double val)>;

// The statement and arguments of a read: filters on the ids given (empty: no filter), on
// tsStart when above 0 and on tsEndExclusive unless it is INT64_MAX; ordered by tstz (and
// rsrcaddr, cntred when orderBy); LIMIT when limit > 0, OFFSET when offset > 0.
struct dataPageQuery {
  std::string sqlcmd;
  SqlArgs args;
};
dataPageQuery dataPageSql(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                          const std::vector<DbID>& cntredIds, int64_t tsStart,
                          int64_t tsEndExclusive, int64_t offset, int limit);

// Logs the statement at info level ("GetDataPage():", "sqlcmd"), reads the page, releases the
// connection, then visits the rows. A failed query or row scan visits nothing and returns the
// error; a closed store returns ErrDbClosed in a DbpqError.
base::Error GetDataPage(Tsdb& tsdb, bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                        const std::vector<DbID>& cntredIds, int64_t tsStart, int64_t tsEndExclusive,
                        int64_t offset, int limit, const processDataPoint& visit);
// GetDataPage with offset 0 and no limit.
base::Error GetData(Tsdb& tsdb, bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                    const std::vector<DbID>& cntredIds, int64_t tsStart, int64_t tsEndExclusive,
                    const processDataPoint& visit);

// Nothing is buffered: always succeeds, also after the store closed.
base::Error FlushBuffers(Tsdb& tsdb);

}  // namespace peldor::dbs
