// Resource ids and resource addresses of the time-series store.
//
// Each distinct resource id {Key, Type, Scheme, IDValue} is one row of rsrc_id; each distinct
// address (set of resource ids) one row of rsrc_addr holding the ascending array of its ids' row
// ids and end_ex_sec, the end of the newest partition that received one of its samples. A sample
// carries only the address's row id. The store's operations on them are members of Tsdb
// (tsdb.h); here are the table models, the row record and the statement helpers, each taking a
// DbpqOrTx so it runs on the pool or inside a transaction. They hold no state: safe from any
// task.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/dbs_rsrc_id.h"
#include "dbs/tsdb_rsrc_addr_cache.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/resource_addr.h"

namespace peldor::dbs {

// Reads the columns id, key_, type_, id_value, scheme.
base::Error scanDbsRsrcId(const Scanner& row, DbsRsrcId& id);

// rsrc_id (ri): insert and unique columns key_,type_,id_value,scheme.
class _tableRsrcId : public TableModel {
 public:
  _tableRsrcId();
  const std::vector<std::string>& colsXid() const { return colsXid_; }
  const std::string colKey = "key_";
  const std::string colType = "type_";
  const std::string colIdVal = "id_value";
  const std::string colScheme = "scheme";

  // Four arguments per id, in address order: Key, Type, IDValue, Scheme; room for one more.
  SqlArgs genArgsSP(const statsprovider::ResourceAddr& rsrcIds) const;

 private:
  std::vector<std::string> colsXid_;
};
const _tableRsrcId& tableRsrcId();

// rsrc_addr (ra): insert columns rsrc_ids,end_ex_sec, unique rsrc_ids.
class _tableRsrcAddr : public TableModel {
 public:
  _tableRsrcAddr();
  const std::string colRsrcIds = "rsrc_ids";
  const std::string colEndExSec = "end_ex_sec";
};
const _tableRsrcAddr& tableRsrcAddr();

// The lookup statement for an address of n ids (placeholders 1..4n, then n as 4n+1).
std::string sqlGetSpRsrcAddrInfo(int n);

// The address's row: the one whose id array has exactly the address's ids. No row (including an
// id without a rsrc_id row) is the access layer's no-rows error (IsSqlNoRows).
base::Result<std::shared_ptr<raInfo>> getSpRsrcAddrInfo(
    DbpqOrTx& dbpqtx, const statsprovider::ResourceAddr& spRsrcAddr);

// Upserts the address's ids, then the address with endExSec; an existing address keeps its
// end_ex_sec, which is returned as stored. Meant for a transaction: on failure nothing of the
// attempt should remain. The clock's second is written into devnull on conflicts.
base::Result<std::shared_ptr<raInfo>> upsertSpRsrcAddr(
    DbpqOrTx& dbpqtx, const statsprovider::ResourceAddr& spRsrcAddr, int64_t endExSec,
    const base::Clock& clock = base::SystemClock());

// Writes the record's endExSec into its row; exactly one row must change.
base::Error updateSpRsrcAddrEndEx(DbpqOrTx& dbpqtx, const raInfo& rainfo);

// The statement of Tsdb::SelectRsrcAddrsPage for t types and r resource ids.
std::string sqlSelectRsrcAddrsPage(size_t numTypes, size_t numRsrcIds, int limit, int64_t offset);

}  // namespace peldor::dbs
