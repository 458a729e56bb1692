// Reading samples back from the time-series store (Tsdb::GetDataPage, Tsdb::GetData), filtered
// by address ids, counter-edition ids and a time range, and paged: the statement of a read.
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

// The statement and arguments of a read: filters on the ids given (empty: no filter), on
// tsStart when above 0 and on tsEndExclusive unless it is INT64_MAX; ordered by tstz, rsrcaddr
// and cntred, a total order, so that paging by offset neither skips nor repeats a row; LIMIT
// when limit > 0, OFFSET when offset > 0.
struct dataPageQuery {
  std::string sqlcmd;
  SqlArgs args;
};
dataPageQuery dataPageSql(const std::vector<int64_t>& rsrcaddrIds,
                          const std::vector<DbID>& cntredIds, int64_t tsStart,
                          int64_t tsEndExclusive, int64_t offset, int limit);

}  // namespace peldor::dbs
