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

void settle(std::vector<base::Result<DbID>>& out, const pendingAddr& p,
            const base::Result<DbID>& r) {
  for (size_t i : p.at) out[i] = r;
}

}  // namespace

// The addresses that need the database: those cached with an end that must move, and those
// not cached (or found gone).
struct Tsdb::pendingAddrs {
  std::vector<pendingAddr> stale;
  std::vector<pendingAddr> missing;
};

std::vector<base::Result<DbID>> Tsdb::selectUpsertSpRsrcAddrs(
    std::span<const statsprovider::ResourceAddr* const> spRsrcAddrs, int64_t endExSec) {
  return resolveSpRsrcAddrs(spRsrcAddrs, endExSec, nullptr);
}

std::vector<base::Result<DbID>> Tsdb::resolveSpRsrcAddrs(
    std::span<const statsprovider::ResourceAddr* const> spRsrcAddrs, int64_t endExSec,
    const std::function<void()>& beforeStore) {
  std::vector<base::Result<DbID>> out(spRsrcAddrs.size());
  pendingAddrs pending;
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
      auto [it, fresh] = staleOfRecord.emplace(rainfo.get(), pending.stale.size());
      if (fresh) pending.stale.push_back({&addr, {}, std::move(rainfo), {}});
      pending.stale[it->second].at.push_back(i);
      continue;
    }
    auto [it, fresh] = missingOfKey.emplace(key, pending.missing.size());
    if (fresh) pending.missing.push_back({&addr, std::move(key), nullptr, {}});
    pending.missing[it->second].at.push_back(i);
  }
  if (beforeStore && !(pending.missing.empty() && pending.stale.empty())) beforeStore();
  if (!pending.missing.empty()) lookUpRsrcAddrs(pending, endExSec, out);
  if (!pending.stale.empty()) raiseRsrcAddrEnds(pending, endExSec, out);
  if (!pending.missing.empty()) createRsrcAddrs(pending, endExSec, out);
  return out;
}

// One lookup of the uncached addresses: those found with a late enough end are resolved, those
// found with an end that must move join the stale ones.
void Tsdb::lookUpRsrcAddrs(pendingAddrs& pending, int64_t endExSec,
                           std::vector<base::Result<DbID>>& out) {
  std::vector<pendingAddr>& missing = pending.missing;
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
      settle(out, p, {p.rainfo->dbid, {}});
    } else {
      pending.stale.push_back(std::move(p));
    }
  }
  missing = std::move(unknown);
}

// One UPDATE of the ends that moved; an address whose row is gone is to be created again.
void Tsdb::raiseRsrcAddrEnds(pendingAddrs& pending, int64_t endExSec,
                             std::vector<base::Result<DbID>>& out) {
  std::vector<DbID> dbids;
  dbids.reserve(pending.stale.size());
  for (pendingAddr& p : pending.stale) {
    p.rainfo->endExSec.exchange(endExSec);
    dbids.push_back(p.rainfo->dbid);
  }
  auto [updated, err] = updateSpRsrcAddrsEndEx(*dbpq_, dbids, endExSec);
  const std::unordered_set<DbID> there(updated.dbids.begin(), updated.dbids.end());
  for (pendingAddr& p : pending.stale) {
    if (!err && there.contains(p.rainfo->dbid)) {
      if (!p.key.empty()) cacheRsrcAddrs_->insert(p.key, p.rainfo);
      settle(out, p, {p.rainfo->dbid, {}});
      continue;
    }
    // The row is gone (the ghost deletion took it meanwhile): a race, as for one address.
    base::Error e = err;
    if (!e) {
      e = newDbpqError(kCodeCouldNotExecQuery, ErrRowsAffectedUnexpected(), updated.sqlcmd);
      Logger().Error("update() failed", plogger::Err(e));
    }
    telelogRsrcAddr(plogger::Level::Warn, "updateSpRsrcAddr()", tele_.racesUpdateSpRsrcAddrEndEx, e,
                    *p.addr);
    p.key = cacheRsrcAddrs_->delete_(*p.addr);
    p.rainfo.reset();
    pending.missing.push_back(std::move(p));
  }
  pending.stale.clear();
}

// One transaction creates the missing addresses. One address, or a batch that failed as a
// whole, is created on its own, so that only those that cannot be created fail.
void Tsdb::createRsrcAddrs(pendingAddrs& pending, int64_t endExSec,
                           std::vector<base::Result<DbID>>& out) {
  std::vector<pendingAddr>& missing = pending.missing;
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
        settle(out, missing[k], {created[k]->dbid, {}});
      }
      return;
    }
  }
  for (const pendingAddr& p : missing) settle(out, p, createSpRsrcAddr(*p.addr, p.key, endExSec));
}

}  // namespace peldor::dbs
