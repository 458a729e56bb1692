// The address statements of a whole ingestion call. The values go as arrays, unnested by the
// server, so each statement has a fixed text and a fixed number of arguments whatever the number
// of addresses.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/logger.h"
#include "dbs/tsdb_rsrc_addr.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// The four texts of a resource id in the order of rsrc_id's unique key.
using rsrcIdTexts = std::tuple<std::string, std::string, std::string, std::string>;

// IDValue comes before Scheme here, whereas mapKey puts Scheme first. The map of ids, the argument
// arrays and the scan of the returned rows below rely on this order; changing it in one place
// would pair texts with the wrong columns.
rsrcIdTexts textsOf(const statsprovider::ResourceID& id) {
  return {id.Key, id.Type.str(), id.IDValue, id.Scheme};
}

}  // namespace

// Each result carries ax, the address's position in addrs, because the rows come back in no set
// order. An address that is not found has no entry and is no error. The LEFT JOIN keeps an id
// without a row as a null, which count(ri.id) skips and count(*) does not: two ids of which one is
// unknown give 1 against 2, and HAVING drops the address. An empty address contributes no
// elements, so it is not found either.
base::Result<std::vector<rsrcAddrFound>> getSpRsrcAddrInfos(
    DbpqOrTx& dbpqtx, std::span<const statsprovider::ResourceAddr* const> addrs) {
  // An address is found when every one of its ids has a row and the ascending array of those
  // rows' ids is a row of rsrc_addr.
  static const std::string sqlcmd =
      "SELECT q.ax,ra.id,ra.end_ex_sec FROM (SELECT a.ax,array_agg(ri.id ORDER BY ri.id) AS ids "
      "FROM unnest($1::bigint[],$2::text[],$3::text[],$4::text[],$5::text[]) AS "
      "a(ax,key_,type_,id_value,scheme) LEFT JOIN rsrc_id ri ON (ri.key_=a.key_ AND "
      "ri.type_=a.type_ AND ri.id_value=a.id_value AND ri.scheme=a.scheme) GROUP BY a.ax HAVING "
      "count(ri.id)=count(*)) AS q JOIN rsrc_addr ra ON (ra.rsrc_ids=q.ids)";
  // Five parallel arrays with one element per id: the same position in each describes the same id.
  // Addresses of two ids and one id give ax {0,0,1}.
  std::vector<int64_t> ax;
  std::vector<std::string> keys, types, idValues, schemes;
  for (size_t i = 0; i < addrs.size(); ++i) {
    for (const statsprovider::ResourceID& id : *addrs[i]) {
      ax.push_back(static_cast<int64_t>(i));
      keys.push_back(id.Key);
      types.push_back(id.Type.str());
      idValues.push_back(id.IDValue);
      schemes.push_back(id.Scheme);
    }
  }
  std::vector<rsrcAddrFound> found;
  base::Error err = dbpqtx.query(
      [&](const Scanner& row) {
        rsrcAddrFound f;
        int64_t at = 0;
        base::Error e = row.Scan(&at, &f.dbid, &f.endExSec);
        // The index is checked because it identifies the address to the caller, who may use it as
        // a subscript into addrs.
        if (!e && (at < 0 || static_cast<size_t>(at) >= addrs.size())) {
          e = base::Error::New("address index out of range");
        }
        f.ax = static_cast<size_t>(at);
        found.push_back(f);
        return e;
      },
      sqlcmd, {ax, keys, types, idValues, schemes});
  // Rows gathered before the error are dropped, so a caller gets no partial result.
  if (err) return {{}, err};
  return {std::move(found), {}};
}

// Runs two statements, the ids first, because the address rows are arrays of the row ids which
// that statement returns. On success out[i] is the non-null record of addrs[i]. The addresses must
// be distinct and not empty: PostgreSQL refuses to update one conflicting row twice in a
// statement, and an empty address yields no row, which fails the final count.
base::Result<std::vector<std::shared_ptr<raInfo>>> upsertSpRsrcAddrs(
    DbpqOrTx& dbpqtx, std::span<const statsprovider::ResourceAddr* const> addrs, int64_t endExSec,
    const base::Clock& clock) {
  // Each distinct id once, in the order of the unique key, so that concurrent upserts lock the
  // rows in one order.
  std::map<rsrcIdTexts, int64_t> ids;
  // The 0 marks an id whose row id has not come back yet. {vm-1, host-1} and {vm-2, host-1} leave
  // three entries, since emplace ignores the second host-1; sending it twice would make the ON
  // CONFLICT update fail.
  for (const statsprovider::ResourceAddr* addr : addrs) {
    for (const statsprovider::ResourceID& id : *addr) ids.emplace(textsOf(id), 0);
  }
  std::vector<std::string> keys, types, idValues, schemes;
  for (const auto& [texts, unused] : ids) {
    keys.push_back(std::get<0>(texts));
    types.push_back(std::get<1>(texts));
    idValues.push_back(std::get<2>(texts));
    schemes.push_back(std::get<3>(texts));
  }
  const std::string setDevnull = sqlSetDevNul(clock);
  // DO UPDATE, not DO NOTHING, because RETURNING skips a conflicting row that was not updated, and
  // the row ids of existing ids are needed too.
  const std::string sqlIds = fmt::format(
      "INSERT INTO rsrc_id AS ri (key_,type_,id_value,scheme) SELECT * FROM "
      "unnest($1::text[],$2::text[],$3::text[],$4::text[]) ON CONFLICT "
      "(key_,type_,id_value,scheme) DO UPDATE SET {} RETURNING id,key_,type_,id_value,scheme",
      setDevnull);
  size_t returned = 0;
  base::Error err = dbpqtx.query(
      [&](const Scanner& row) {
        int64_t id = 0;
        rsrcIdTexts texts;
        base::Error e = row.Scan(&id, &std::get<0>(texts), &std::get<1>(texts), &std::get<2>(texts),
                                 &std::get<3>(texts));
        // Rows are matched by their texts, not by position, as RETURNING promises no order. The
        // test for 0 counts an id once, so returned reaches ids.size() only when each id has its
        // row id.
        if (auto it = ids.find(texts); !e && it != ids.end() && it->second == 0) {
          it->second = id;
          ++returned;
        }
        return e;
      },
      sqlIds, {keys, types, idValues, schemes});
  // A short count is an error even if the statement succeeded; going on would put the marker 0
  // into the id arrays as if it were a row id.
  if (err || returned != ids.size()) {
    Logger().Error("upsertSpRsrcAddrs() issue !!!",
                   plogger::Int("len(ids returned)", static_cast<int64_t>(returned)),
                   plogger::Int("lenRsrcIds", static_cast<int64_t>(ids.size())), plogger::Err(err));
    if (err) return {{}, err};
    return {{}, newDbpqError(kCodeRowIdNotPresent, {}, sqlIds)};
  }

  // Every address as its ascending id array, flattened as (id, address index) pairs.
  std::map<std::vector<int64_t>, size_t> addrOfIds;
  std::vector<int64_t> flatIds, flatAx;
  for (size_t i = 0; i < addrs.size(); ++i) {
    std::vector<int64_t> rowIds;
    // The lookup with at() cannot miss: the first loop entered each of these ids under the same
    // texts.
    for (const statsprovider::ResourceID& id : *addrs[i]) rowIds.push_back(ids.at(textsOf(id)));
    // The order must be that of array_agg in the statement below, because the returned array is
    // looked up in addrOfIds as a whole. Row ids 9 and 4 become {4,9}.
    std::sort(rowIds.begin(), rowIds.end());
    // Addresses {4,9} and {4} become flatIds {4,9,4} and flatAx {0,0,1}; GROUP BY f.ax builds the
    // two arrays again on the server.
    for (int64_t id : rowIds) {
      flatIds.push_back(id);
      flatAx.push_back(static_cast<int64_t>(i));
    }
    // RETURNING can give the columns of rsrc_addr but not ax, so the id array itself has to lead
    // back to the index.
    addrOfIds.emplace(std::move(rowIds), i);
  }
  // $3 reaches new rows only. On a conflict the stored end_ex_sec stays and is returned, so a
  // record may hold an end other than endExSec.
  const std::string sqlAddrs = fmt::format(
      "INSERT INTO rsrc_addr AS ra (rsrc_ids,end_ex_sec) SELECT array_agg(f.id ORDER BY f.id),$3 "
      "FROM unnest($1::bigint[],$2::bigint[]) AS f(id,ax) GROUP BY f.ax ON CONFLICT (rsrc_ids) "
      "DO UPDATE SET {} RETURNING id,end_ex_sec,rsrc_ids",
      setDevnull);
  std::vector<std::shared_ptr<raInfo>> out(addrs.size());
  returned = 0;
  err = dbpqtx.query(
      [&](const Scanner& row) {
        int64_t id = 0;
        int64_t storedEndExSec = 0;
        std::vector<int64_t> rowIds;
        base::Error e = row.Scan(&id, &storedEndExSec, &rowIds);
        if (auto it = addrOfIds.find(rowIds); !e && it != addrOfIds.end() && !out[it->second]) {
          out[it->second] = std::make_shared<raInfo>(id, storedEndExSec);
          ++returned;
        }
        return e;
      },
      sqlAddrs, {flatIds, flatAx, endExSec});
  // Once this check is passed each slot of out is filled; a null record never leaves the function
  // as a success.
  if (err || returned != addrs.size()) {
    Logger().Error("dbpqtx.query() failed", plogger::String("sqlcmd", sqlAddrs),
                   plogger::Int("len(addresses returned)", static_cast<int64_t>(returned)),
                   plogger::Err(err));
    if (err) return {{}, err};
    return {{}, newDbpqError(kCodeRowIdNotPresent, {}, sqlAddrs)};
  }
  return {std::move(out), {}};
}

// Sets the end of the listed rows without comparing it to the stored one, so a smaller endExSec
// would lower it. An id whose row is gone is no error: it is just absent from the returned dbids,
// and the caller has to compare. An id listed twice comes back once, since ANY only tests
// membership.
base::Result<rsrcAddrsUpdated> updateSpRsrcAddrsEndEx(DbpqOrTx& dbpqtx, std::span<const DbID> dbids,
                                                      int64_t endExSec) {
  static const std::string sqlcmd =
      tableRsrcAddr().Update().USet("end_ex_sec=$2").Where("id=ANY($1)").Returning("id");
  rsrcAddrsUpdated out{{}, sqlcmd};
  out.dbids.reserve(dbids.size());
  base::Error err = dbpqtx.query(
      [&](const Scanner& row) {
        int64_t id = 0;
        base::Error e = row.Scan(&id);
        out.dbids.push_back(id);
        return e;
      },
      sqlcmd, {std::vector<int64_t>(dbids.begin(), dbids.end()), endExSec});
  if (err) {
    Logger().Error("update() failed", plogger::Err(err));
    return {{}, err};
  }
  return {std::move(out), {}};
}

}  // namespace peldor::dbs
