// Resolving every address of one ingestion call with batched statements (Tsdb's
// selectUpsertSpRsrcAddrs). The steps are those of selectUpsertSpRsrcAddr, taken for all the
// addresses at once: the cache, the lookup of the uncached ones, the raise of the ends that moved,
// the creation of the missing ones.
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_tx.h"
#include "dbs/records/logger.h"
#include "dbs/tsdb.h"
#include "plogger/field.h"
#include "statsprovider/validators.h"

namespace peldor::dbs {
namespace {

// One distinct address that needs the database, and where it stands in the call's list.
struct pendingAddr {
  const statsprovider::ResourceAddr* addr = nullptr;
  // The cache key it is to be cached under; empty when its record came from the cache.
  std::string key;
  // What is known of its row; null while none is known.
  std::shared_ptr<raInfo> rainfo;
  std::vector<size_t> at;
};

std::vector<const statsprovider::ResourceAddr*> addrsOf(const std::vector<pendingAddr>& pending) {
  std::vector<const statsprovider::ResourceAddr*> addrs;
  addrs.reserve(pending.size());
  for (const pendingAddr& p : pending) addrs.push_back(p.addr);
  return addrs;
}

}  // namespace

std::vector<base::Result<DbID>> Tsdb::selectUpsertSpRsrcAddrs(
    std::span<const statsprovider::ResourceAddr* const> spRsrcAddrs, int64_t endExSec) {
  std::vector<base::Result<DbID>> out(spRsrcAddrs.size());
  const auto settle = [&out](const pendingAddr& p, const base::Result<DbID>& r) {
    for (size_t i : p.at) out[i] = r;
  };

  std::vector<pendingAddr> stale;
  std::vector<pendingAddr> missing;
  std::unordered_map<const raInfo*, size_t> staleOfRecord;
  std::unordered_map<std::string, size_t> missingOfKey;
  for (size_t i = 0; i < spRsrcAddrs.size(); ++i) {
    const statsprovider::ResourceAddr& addr = *spRsrcAddrs[i];
    if (statsprovider::IsBadRsrcAddr(&addr)) {
      teleAdd(tele_.cntBadRSrcAddrs);
      out[i] = {0, dbpqErrBadInput()};
      continue;
    }
    auto [rainfo, key] = cacheRsrcAddrs_->get(addr);
    if (rainfo && rainfo->endExSec.load() >= endExSec) {
      out[i] = {rainfo->dbid, {}};
      continue;
    }
    if (rainfo) {
      auto [it, fresh] = staleOfRecord.emplace(rainfo.get(), stale.size());
      if (fresh) stale.push_back({&addr, {}, std::move(rainfo), {}});
      stale[it->second].at.push_back(i);
      continue;
    }
    auto [it, fresh] = missingOfKey.emplace(key, missing.size());
    if (fresh) missing.push_back({&addr, std::move(key), nullptr, {}});
    missing[it->second].at.push_back(i);
  }

  if (!missing.empty()) {
    auto [found, err] = getSpRsrcAddrInfos(*dbpq_, addrsOf(missing));
    if (err) {
      for (const pendingAddr& p : missing) {
        telelogRsrcAddr(plogger::Level::Error, "getSpRsrcAddrInfo()", tele_.errsGetSpRsrcAddrInfo,
                        err, *p.addr);
      }
    }
    for (const rsrcAddrFound& f : found) {
      missing[f.ax].rainfo = std::make_shared<raInfo>(f.dbid, f.endExSec);
    }
    std::vector<pendingAddr> unknown;
    for (pendingAddr& p : missing) {
      if (!p.rainfo) {
        unknown.push_back(std::move(p));
      } else if (p.rainfo->endExSec.load() >= endExSec) {
        cacheRsrcAddrs_->insert(p.key, p.rainfo);
        settle(p, {p.rainfo->dbid, {}});
      } else {
        stale.push_back(std::move(p));
      }
    }
    missing = std::move(unknown);
  }

  if (!stale.empty()) {
    std::vector<DbID> dbids;
    dbids.reserve(stale.size());
    for (pendingAddr& p : stale) {
      p.rainfo->endExSec.exchange(endExSec);
      dbids.push_back(p.rainfo->dbid);
    }
    auto [updated, err] = updateSpRsrcAddrsEndEx(*dbpq_, dbids, endExSec);
    const std::unordered_set<DbID> there(updated.dbids.begin(), updated.dbids.end());
    for (pendingAddr& p : stale) {
      if (!err && there.contains(p.rainfo->dbid)) {
        if (!p.key.empty()) cacheRsrcAddrs_->insert(p.key, p.rainfo);
        settle(p, {p.rainfo->dbid, {}});
        continue;
      }
      // The row is gone (the ghost deletion took it meanwhile): a race, as for one address.
      base::Error e = err;
      if (!e) {
        e = newDbpqError(kCodeCouldNotExecQuery, ErrRowsAffectedUnexpected(), updated.sqlcmd);
        Logger().Error("update() failed", plogger::Err(e));
      }
      telelogRsrcAddr(plogger::Level::Warn, "updateSpRsrcAddr()", tele_.racesUpdateSpRsrcAddrEndEx,
                      e, *p.addr);
      p.key = cacheRsrcAddrs_->delete_(*p.addr);
      p.rainfo.reset();
      missing.push_back(std::move(p));
    }
  }

  if (missing.size() > 1) {
    std::vector<std::shared_ptr<raInfo>> created;
    base::Error err = xactFunc(*dbpq_, [&](DbpqTx& tx) {
      auto [records, e] = upsertSpRsrcAddrs(tx, addrsOf(missing), endExSec, clock_);
      created = std::move(records);
      return e;
    });
    if (!err) {
      for (size_t k = 0; k < missing.size(); ++k) {
        cacheRsrcAddrs_->insert(missing[k].key, created[k]);
        settle(missing[k], {created[k]->dbid, {}});
      }
      return out;
    }
  }
  // One address, or a batch that failed as a whole: each on its own, so that only those that
  // cannot be created fail.
  for (const pendingAddr& p : missing) settle(p, createSpRsrcAddr(*p.addr, p.key, endExSec));
  return out;
}

}  // namespace peldor::dbs
