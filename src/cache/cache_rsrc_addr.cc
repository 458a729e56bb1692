/*
 * Maps resource addresses to an id and an end time in the time-series database. Insert and lookup
 * both turn the address into one key text, so the order in which the caller lists the levels does
 * not matter. Each operation first handles the case that this database is not open and reports it
 * as an error. Update works by id, and the ghost delete by end time.
 */
#include <algorithm>
#include <string>

#include "cache/cache.h"
#include "cache/logger.h"
#include "cache/sqlite_error.h"
#include "cache/statements.h"
#include "plogger/field.h"
#include "statsprovider/validators.h"

namespace peldor::cache {
namespace {

// The address key: the levels sorted by key (in place), each "<key|type|scheme|id value>".
std::string rsrcAddrKey(statsprovider::ResourceAddr& addr) {
  // Sorting makes [B, A] and [A, B] give the same text, such as "<A|HOST||h1><B|VM||v1>" with
  // empty schemes. The caller's address stays sorted afterwards.
  std::sort(addr.begin(), addr.end(),
            [](const statsprovider::ResourceID& a, const statsprovider::ResourceID& b) {
              return a.Key < b.Key;
            });
  std::string key;
  for (const statsprovider::ResourceID& r : addr) {
    key += '<';
    key += r.Key;
    key += '|';
    key += r.Type.value;
    key += '|';
    key += r.Scheme;
    key += '|';
    key += r.IDValue;
    key += '>';
  }
  return key;
}

// The error used when tsDB_ is null, as in an environment that opens the state database instead.
base::Error noTsDB() { return newSqliteError(kCodeCouldNotExecQuery, errDbClosed()); }

}  // namespace

base::Result<std::optional<CacheRaInfo>> Cache::GetSpRsrcAddr(
    statsprovider::ResourceAddr& spRsrcAddr) {
  if (statsprovider::IsBadRsrcAddr(&spRsrcAddr)) return {std::nullopt, sqliteErrBadInput()};
  const std::string key = rsrcAddrKey(spRsrcAddr);
  if (!tsDB_) return {std::nullopt, noTsDB()};
  CacheRaInfo info;
  // Runs query rather than queryRow, so that an unknown address is no failure: the callback does
  // not run and info.id keeps its initial value.
  base::Error err =
      query(*tsDB_, [&](const Scanner& row) { return row.Scan(&info.id, &info.endExSec); },
            "SELECT rid, end_ex_sec FROM rsrc_addr_info WHERE r_addr = ?", {key});
  if (err) {
    Loggers().Logger().Error("Error fetching rsrc_addr from cache", plogger::Err(err));
    return {std::nullopt, err};
  }
  // Id 0 stands for not found, so an address stored with id 0 would also read as absent.
  if (info.id == 0) return {std::nullopt, {}};
  return {info, {}};
}

base::Error Cache::InsertSpRsrcAddr(statsprovider::ResourceAddr& spRsrcAddr, int64_t id,
                                    int64_t endExSec) {
  const std::string key = rsrcAddrKey(spRsrcAddr);
  base::Error err =
      tsDB_ ? insertRow(*tsDB_,
                        "INSERT INTO rsrc_addr_info (r_addr, rid, end_ex_sec) VALUES (?, ?, ?)",
                        {key, id, endExSec})
                  .err
            : noTsDB();
  if (err) Loggers().Logger().Error("Insert rsrc_addr into cache failed", plogger::Err(err));
  return err;
}

base::Error Cache::UpdateSpRsrcAddrEndEx(const CacheRaInfo& raInfo) {
  // Exactly one row must have this id; none or several make exec report an error, which is logged
  // and returned.
  base::Error err = tsDB_
                        ? exec(*tsDB_, 1, "UPDATE rsrc_addr_info SET end_ex_sec = ? WHERE rid = ?",
                               {raInfo.endExSec, raInfo.id})
                              .err
                        : noTsDB();
  if (err) {
    Loggers().Logger().Error("Update rsrc_addr end_ex_sec in cache failed", plogger::Err(err));
  }
  return err;
}

base::Error Cache::DeleteGhostRsrcAddrs(int64_t endExSec) {
  // The bound is inclusive: with 100, rows ending at 99 and 100 go and one ending at 101 stays.
  // The -1 accepts any count, so finding nothing to delete is no error.
  base::Error err =
      tsDB_ ? exec(*tsDB_, -1, "DELETE FROM rsrc_addr_info WHERE end_ex_sec <= ?", {endExSec}).err
            : noTsDB();
  if (err) Loggers().Logger().Error("Delete rsrc_addr in cache failed", plogger::Err(err));
  return err;
}

}  // namespace peldor::cache
