/*
 * Maps a resource address, a list of ids, to the number of its database row. Each distinct id has
 * a row in rsrc_id, and each address has a row in rsrc_addr with the sorted array of its id rows
 * and an end second. selectUpsertSpRsrcAddr tries the cache, then a lookup, then raises an end
 * that is too early, and creates the address in a transaction if these fail. Lookup and creation
 * must sort the array alike, because arrays are compared whole. After a partition drop,
 * deleteGhostRsrcAddrs clears the cache, the addresses and then the unused ids.
 */
#include "dbs/tsdb_rsrc_addr.h"

#include <fmt/format.h>

#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/dbpq/dbpq_tx.h"
#include "dbs/records/logger.h"
#include "dbs/tsdb.h"
#include "plogger/field.h"
#include "statsprovider/validators.h"

namespace peldor::dbs {

// The targets follow the column order of the "ri.*" that GetRsrcAddr() selects, so a change of the
// table's columns must be matched here. On error the id may be partly filled.
base::Error scanDbsRsrcId(const Scanner& row, DbsRsrcId& id) {
  std::string rtype;
  base::Error err = row.Scan(&id.Id, &id.Key, &rtype, &id.IdValue, &id.Scheme);
  id.RsrcType = pcommon::RsrcType(std::move(rtype));
  return err;
}

// All four columns form the unique key, so two ids that differ in the scheme alone are two rows.
_tableRsrcId::_tableRsrcId()
    : TableModel({.name = "rsrc_id",
                  .alias = "ri",
                  .colId = "id",
                  .cols2insert = "key_,type_,id_value,scheme",
                  .colsUnique = "key_,type_,id_value,scheme"}),
      colsXid_{colKey, colType, colIdVal, colScheme} {}

// The order of the four values must match both cols2insert and colsXid_, since placeholders are
// numbered by position. Two ids give $1 to $8; the extra reserved place is for the count that
// getSpRsrcAddrInfo() appends as $9.
SqlArgs _tableRsrcId::genArgsSP(const statsprovider::ResourceAddr& rsrcIds) const {
  SqlArgs args;
  args.reserve(4 * rsrcIds.size() + 1);
  for (const statsprovider::ResourceID& id : rsrcIds) {
    args.emplace_back(id.Key);
    args.emplace_back(id.Type.str());
    args.emplace_back(id.IDValue);
    args.emplace_back(id.Scheme);
  }
  return args;
}

// Built on first use and never destroyed, so it stays usable while other static objects are torn
// down at exit.
const _tableRsrcId& tableRsrcId() {
  static const _tableRsrcId* const t = new _tableRsrcId();
  return *t;
}

// The id array alone is unique, so an address has one row whatever its end is.
_tableRsrcAddr::_tableRsrcAddr()
    : TableModel({.name = "rsrc_addr",
                  .alias = "ra",
                  .colId = "id",
                  .cols2insert = "rsrc_ids,end_ex_sec",
                  .colsUnique = "rsrc_ids"}) {}

const _tableRsrcAddr& tableRsrcAddr() {
  static const _tableRsrcAddr* const t = new _tableRsrcAddr();
  return *t;
}

// The inner query collects the rows matching the given ids into an array in id order, and the
// outer one looks for the address with exactly that array. The length test covers unknown ids: if
// an address has two ids and only row 3 exists, the inner array is {3}, which could be another
// address, but its length is 1 and not 2.
std::string sqlGetSpRsrcAddrInfo(int n) {
  const _tableRsrcId& ri = tableRsrcId();
  const SqlFragment dnf = WhereDNF(ri.colsXid(), n, 1);
  const std::string inner = ri.Select().Cols("id").Where(dnf.text).OrderBy({"id"}).Array();
  return tableRsrcAddr()
      .Select()
      .Cols("id,end_ex_sec")
      .Where(fmt::format("ARRAY_LENGTH(rsrc_ids,1)=${}", dnf.nextArgN))
      .Where("rsrc_ids=(" + inner + ")")
      .Any();
}

// An address that is not stored comes back as a no-rows error, which callers tell apart with
// IsSqlNoRows().
base::Result<std::shared_ptr<raInfo>> getSpRsrcAddrInfo(
    DbpqOrTx& dbpqtx, const statsprovider::ResourceAddr& spRsrcAddr) {
  // An address holds a few ids: the lookups of up to kPrecomputedLookups ids are made once.
  constexpr int kPrecomputedLookups = 8;
  // The first element just fills index 0, so that index n holds the text for n ids.
  static const std::vector<std::string>* const lookups = [] {
    auto* texts = new std::vector<std::string>{""};
    for (int n = 1; n <= kPrecomputedLookups; ++n) texts->push_back(sqlGetSpRsrcAddrInfo(n));
    return texts;
  }();
  const int n = static_cast<int>(spRsrcAddr.size());
  const std::string built = n > kPrecomputedLookups ? sqlGetSpRsrcAddrInfo(n) : "";
  // The reference binds to one of two existing strings without a copy, so the longer text needs
  // the named variable above to stay alive.
  const std::string& sqlcmd = n > kPrecomputedLookups ? built : (*lookups)[n];
  SqlArgs args = tableRsrcId().genArgsSP(spRsrcAddr);
  args.emplace_back(n);
  int64_t id = 0;
  int64_t endExSec = 0;
  base::Error err =
      dbpqtx.queryRow([&](const Scanner& row) { return row.Scan(&id, &endExSec); }, sqlcmd, args);
  if (err) return {nullptr, err};
  return {std::make_shared<raInfo>(id, endExSec), {}};
}

// Writes the ids first, because the address row is made of their row numbers. Run it in a
// transaction, as createSpRsrcAddr() does, so that a failure in the second statement does not
// leave the ids behind.
base::Result<std::shared_ptr<raInfo>> upsertSpRsrcAddr(
    DbpqOrTx& dbpqtx, const statsprovider::ResourceAddr& spRsrcAddr, int64_t endExSec,
    const base::Clock& clock) {
  const _tableRsrcId& ri = tableRsrcId();
  const std::string sqlIds = ri.InsertOrSet(clock)
                                 .Cols2insertValsExpr(static_cast<int>(spRsrcAddr.size()))
                                 .Returning("id");
  scannerInt64s int64s;
  base::Error err = dbpqtx.query([&](const Scanner& row) { return int64s.scan(row); }, sqlIds,
                                 ri.genArgsSP(spRsrcAddr));
  // One row number is expected for each id. A shorter array would describe a different address, so
  // a mismatch is an error even when the query succeeded.
  if (err || int64s.vals.size() != spRsrcAddr.size()) {
    Logger().Error("upsertSpRsrcAddr() issue !!!",
                   plogger::Int("len(int64s.vals)", static_cast<int64_t>(int64s.vals.size())),
                   plogger::Int("lenRsrcIds", static_cast<int64_t>(spRsrcAddr.size())),
                   plogger::Err(err));
    if (err) return {nullptr, err};
    return {nullptr, newDbpqError(kCodeRowIdNotPresent, {}, sqlIds)};
  }
  // Rows returned as 9, 4 are stored as {4,9}, the order the lookup builds. Unsorted, the lookup
  // would miss the row and the unique key would accept a second one for the same ids.
  int64s.sort();
  const std::string sqlAddr =
      tableRsrcAddr().InsertOrSet(clock).Cols2insertValsExpr(1).Returning("id,end_ex_sec");
  int64_t id = 0;
  int64_t storedEndExSec = 0;
  err = dbpqtx.queryRow([&](const Scanner& row) { return row.Scan(&id, &storedEndExSec); }, sqlAddr,
                        {int64s.vals, endExSec});
  if (err) {
    Logger().Error("dbpqtx.queryRow() failed", plogger::String("sqlcmd", sqlAddr),
                   plogger::Err(err));
    return {nullptr, err};
  }
  // The record carries the end the row reports, not the argument, so the cache agrees with the
  // database when the row already existed.
  return {std::make_shared<raInfo>(id, storedEndExSec), {}};
}

base::Error updateSpRsrcAddrEndEx(DbpqOrTx& dbpqtx, const raInfo& rainfo) {
  static const std::string* const sqlcmd =
      new std::string(tableRsrcAddr().Update().USet("end_ex_sec=$2").Where("id=$1").Any());
  // The 1 is the number of rows expected to change; a row that has been deleted meanwhile shows up
  // as an error.
  auto [n, err] = dbpqtx.exec(1, *sqlcmd, {rainfo.dbid, rainfo.endExSec.load()});
  if (err) Logger().Error("update() failed", plogger::Err(err));
  return err;
}

// Placeholders are numbered in the order types, then type and value pairs, then offset. One type,
// one id and an offset use $1, then $2 and $3, then $4. The limit is written into the text and
// takes no placeholder.
std::string sqlSelectRsrcAddrsPage(size_t numTypes, size_t numRsrcIds, int limit, int64_t offset) {
  // Every given value must be among the address's ids: the given values minus the address's
  // leave nothing.
  const auto noneRemains = [](const std::string& values, std::string_view valuesAlias,
                              std::string_view idCols) {
    // If types a and b are asked for and the address has only a, b remains, the count is 1 and the
    // address is left out. EXCEPT removes duplicates, so a value given twice does no harm.
    return fmt::format(
        "0 = (SELECT COUNT(*) FROM ( (SELECT * FROM (VALUES{}) AS {}) EXCEPT (SELECT {} FROM "
        "rsrc_id ri WHERE ri.id = ANY(ra.rsrc_ids)) ) AS zCountRemnant)",
        values, valuesAlias, idCols);
  };
  std::vector<std::string> conds;
  int argN = 1;
  if (numTypes > 0) {
    std::string values;
    for (size_t i = 0; i < numTypes; ++i) {
      if (i > 0) values += ',';
      values += fmt::format("(${})", argN++);
    }
    conds.push_back(noneRemains(values, "zparamtypes", "type_"));
  }
  if (numRsrcIds > 0) {
    std::string values;
    for (size_t i = 0; i < numRsrcIds; ++i) {
      if (i > 0) values += ',';
      values += fmt::format("(${},${})", argN, argN + 1);
      argN += 2;
    }
    conds.push_back(noneRemains(values, "zparamrsrcids", "type_,id_value"));
  }
  // The offset is the last address id of the previous page, not a number of rows: after a page
  // ending at id 250, pass 250. This relies on the ordering by ra.id below.
  if (offset != 0) conds.push_back(fmt::format("(${}) < ra.id", argN++));

  std::string sqlcmd = "SELECT ra.id FROM rsrc_addr ra";
  for (size_t i = 0; i < conds.size(); ++i) {
    sqlcmd += i == 0 ? " WHERE " : " AND ";
    sqlcmd += conds[i];
  }
  sqlcmd += " ORDER BY ra.id";
  if (limit > 0) sqlcmd += fmt::format(" LIMIT {}", limit);
  return sqlcmd;
}

// The store's operations on addresses.

base::Result<std::vector<DbsRsrcId>> Tsdb::GetRsrcAddr(DbID raId) {
  // 0 is the id that failed address calls return, so it never stands for a stored address here.
  if (raId == 0) return {{}, dbpqErrBadInput()};
  static const std::string sqlcmd =
      tableRsrcAddr()
          .Select()
          .ColsTbl(tableRsrcId(), "*")
          .Join(tableRsrcId(), "id", "=", "ANY(rsrc_ids)", joinType::kJoin)
          .Where("ra.id= $1")
          .Any();
  std::vector<DbsRsrcId> ids;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        DbsRsrcId id;
        base::Error e = scanDbsRsrcId(row, id);
        ids.push_back(std::move(id));
        return e;
      },
      sqlcmd, {raId});
  if (err) return {{}, err};
  return {std::move(ids), {}};
}

base::Result<std::vector<int64_t>> Tsdb::SelectRsrcAddrsPage(
    const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds, int limit,
    int64_t offset) {
  const std::string sqlcmd = sqlSelectRsrcAddrsPage(types.size(), rsrcIds.size(), limit, offset);
  // The arguments go in the order in which sqlSelectRsrcAddrsPage() numbered them. The offset is
  // left out when 0, as the text then has no placeholder for it.
  SqlArgs args;
  args.reserve(types.size() + 2 * rsrcIds.size() + 1);
  for (const std::string& t : types) args.emplace_back(t);
  for (const pcommon::RsrcId& id : rsrcIds) {
    args.emplace_back(id.RsrcType.str());
    args.emplace_back(id.IdValue);
  }
  if (offset != 0) args.emplace_back(offset);
  Logger().Debug("SelectRsrcAddrsPage()", plogger::String("sqlcmd", sqlcmd));
  scannerInt64s int64s;
  base::Error err =
      dbpq_->query([&](const Scanner& row) { return int64s.scan(row); }, sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(int64s.vals), {}};
}

base::Result<std::vector<int64_t>> Tsdb::SelectRsrcAddrs(
    const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds) {
  // A limit of 0 adds no LIMIT and an offset of 0 no lower bound, so all matches come back at
  // once.
  return SelectRsrcAddrsPage(types, rsrcIds, 0, 0);
}

base::Result<DbID> Tsdb::selectUpsertSpRsrcAddr(const statsprovider::ResourceAddr& spRsrcAddr,
                                                int64_t endExSec) {
  if (statsprovider::IsBadRsrcAddr(&spRsrcAddr)) {
    teleAdd(tele_.cntBadRSrcAddrs);
    return {0, dbpqErrBadInput()};
  }
  auto [rainfo, key] = cacheRsrcAddrs_->get(spRsrcAddr);
  // A cached end of 7200 serves a request for 3600 or 7200 without the database; a request for
  // 10800 goes on to raise the end.
  if (rainfo && rainfo->endExSec.load() >= endExSec) return {rainfo->dbid, {}};
  if (!rainfo) {
    auto [found, err] = getSpRsrcAddrInfo(*dbpq_, spRsrcAddr);
    // No rows is the normal case for a new address. Other errors are logged and counted, and then
    // also lead to creation, where the upsert copes with a row that exists after all.
    if (err && !IsSqlNoRows(err)) {
      telelogRsrcAddr(plogger::Level::Error, "getSpRsrcAddrInfo()", tele_.errsGetSpRsrcAddrInfo,
                      err, spRsrcAddr);
    }
    if (found && found->endExSec.load() >= endExSec) {
      cacheRsrcAddrs_->insert(key, found);
      return {found->dbid, {}};
    }
    // A row found with too early an end now takes the same path as a cached record.
    rainfo = std::move(found);
  }

  if (rainfo) {
    // The end is set before the call because updateSpRsrcAddrEndEx() writes the value it reads
    // from the record.
    rainfo->endExSec.exchange(endExSec);
    base::Error err = updateSpRsrcAddrEndEx(*dbpq_, *rainfo);
    if (!err) {
      if (!key.empty()) cacheRsrcAddrs_->insert(key, rainfo);
      return {rainfo->dbid, {}};
    }
    telelogRsrcAddr(plogger::Level::Warn, "updateSpRsrcAddr()", tele_.racesUpdateSpRsrcAddrEndEx,
                    err, spRsrcAddr);
    // The row may have been removed by deleteGhostRsrcAddrs() meanwhile. Its cache entry must go,
    // or later calls would return a dead id; the key that comes back is used to cache the new row.
    key = cacheRsrcAddrs_->delete_(spRsrcAddr);
  }

  return createSpRsrcAddr(spRsrcAddr, key, endExSec);
}

// Logs a failure and moves its counter together. The batched resolution uses it too, so its
// messages carry the same prefix.
void Tsdb::telelogRsrcAddr(plogger::Level level, std::string_view cause, teleCounter& counter,
                           const base::Error& err, const statsprovider::ResourceAddr& spRsrcAddr) {
  const plogger::Field fields[] = {
      plogger::Err(err), plogger::String("spRsrcAddr", statsprovider::String(spRsrcAddr))};
  Logger().Log(level, "selectUpsertSpRsrcAddr():" + std::string(cause), fields);
  teleAdd(counter);
}

base::Result<DbID> Tsdb::createSpRsrcAddr(const statsprovider::ResourceAddr& spRsrcAddr,
                                          const std::string& key, int64_t endExSec) {
  std::shared_ptr<raInfo> created;
  base::Error err = xactFunc(*dbpq_, [&](DbpqTx& tx) {
    auto [ri, e] = upsertSpRsrcAddr(tx, spRsrcAddr, endExSec, clock_);
    created = std::move(ri);
    return e;
  });
  if (err) {
    telelogRsrcAddr(plogger::Level::Error, "upsertSpRsrcAddr()", tele_.errsUpsertSpRsrcAddr, err,
                    spRsrcAddr);
    return {0, err};
  }
  // Caching waits until the transaction has succeeded, so the id of a row that was rolled back
  // never enters the cache.
  if (!key.empty()) cacheRsrcAddrs_->insert(key, created);
  return {created->dbid, {}};
}

// The cache is cleared first, so that ids of rows about to be deleted are no longer handed out
// from it.
void Tsdb::deleteGhostRsrcAddrs(int64_t endExSec0) {
  teleAdd(tele_.cntDelGhostRsrcAddrsInMem, cacheRsrcAddrs_->deleteGhosts(endExSec0));

  // No address may be cached between the two deletions and the end of the sweep.
  struct cacheReadLock {
    simpleCacheOfRsrcAddrs& cache;
    explicit cacheReadLock(simpleCacheOfRsrcAddrs& c) : cache(c) { cache.rlock(); }
    // The destructor releases the lock on every way out of the function, including an exception
    // from a statement.
    ~cacheReadLock() { cache.runlock(); }
  } lock(*cacheRsrcAddrs_);
  const auto logDeleted = [](std::string_view msg, const deleteWhereResult& r) {
    const plogger::Field fields[] = {plogger::Int("deleted", r.count), plogger::Err(r.err),
                                     plogger::String("sqlcmd", r.sqlcmd)};
    Logger().Log(r.err ? plogger::Level::Error : plogger::Level::Debug, msg, fields);
  };
  // The -1 stands where an expected row count would go, as the number of ghosts is not known
  // beforehand.
  deleteWhereResult addrs = deleteWhere(*dbpq_, -1, tableRsrcAddr(), "end_ex_sec<=$1", {endExSec0});
  // A failed deletion counts as 0, so the counter does not move.
  if (addrs.err) addrs.count = 0;
  teleAdd(tele_.cntDelGhostRsrcAddrs, addrs.count);
  logDeleted("delete(RsrcAddr-rows)", addrs);

  // This must follow the deletion of addresses, which is what leaves ids unused. If {3} is deleted
  // and {3,7} stays, id 3 is kept. It also runs after a failed first deletion, and then keeps the
  // ids of the addresses still there.
  deleteWhereResult ids = deleteWhere(
      *dbpq_, -1, tableRsrcId(), "0=(SELECT COUNT(*) FROM rsrc_addr ra WHERE ri.id=ANY(rsrc_ids))");
  if (ids.err) ids.count = 0;
  teleAdd(tele_.cntDelGhostRsrcIds, ids.count);
  logDeleted("delete(RsrcId-rows)", ids);
}

}  // namespace peldor::dbs
