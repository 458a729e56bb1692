// Which active specs concern a provider's counters: by the provider's first-class resources
// (what query planning asks) or by whole resource addresses. Both scan the stored specs under the
// read lock, so a lookup never sees half a change, and hand out the records read, which are
// fresh for every call.
#include <algorithm>
#include <string_view>
#include <utility>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager.h"
#include "acqspecmgr/spec_log.h"

namespace peldor::acqspecmgr {
namespace {

// The resource types a spec covers, and whether one of its first-class resources is asked for.
struct rsrcTypeMatch {
  // Views into the spec's own resource list.
  std::vector<std::string_view> types;
  bool matchedByFcr = false;

  bool covers(const pcommon::RsrcType& type) const {
    return std::find(types.begin(), types.end(), type.str()) != types.end();
  }
};

// A type that is not a first-class type, and the virtual machines taken all together, are
// covered by the spec whatever the provider; any other first-class resource only when it is one
// of `fcrs`, which also makes the spec one of the provider's.
rsrcTypeMatch matchRsrcTypes(const dbs::AcqSpec& spec, const pcommon::RsrcIdSet& fcrs) {
  rsrcTypeMatch match;
  if (!spec.Resources) return match;
  for (const dbs::ResourceIdSpec& entry : *spec.Resources) {
    const pcommon::RsrcType& type = entry.RsrcId.RsrcType;
    if (!type.IsFCRType() ||
        (type == pcommon::RsrcTypeVM && entry.QueryPredicate == pcommon::QueryPredicateAll)) {
      match.types.push_back(type.str());
    } else if (fcrs.contains(entry.RsrcId)) {
      match.types.push_back(type.str());
      match.matchedByFcr = true;
    }
  }
  return match;
}

// Whether the summary is an edition the counter accepts: any, when the counter names none.
bool isMIDMatch(const dbs::AcqSpecCidMid& counter,
                const dbs::ExpandedCounterMetadataSummary& summary) {
  if (!counter.IsMidSet || counter.MID == summary.CidMid.MID) return true;
  Loggers().Logger().Debug("Mid's are different", plogger::Int("dbsCidMid.mid", counter.MID),
                           plogger::Int("metaCtr.mid", summary.CidMid.MID));
  return false;
}

// The first edition of the counter's id that the counter accepts decides: it fits when the spec
// covers every resource type of its address.
bool atleastOneCounterInCounterMap(const std::vector<dbs::AcqSpecCidMid>& cidmids,
                                   const CounterSummaries& counters, const rsrcTypeMatch& match) {
  statsprovider::CID key;  // reused, so looking a counter up allocates at most once
  for (const dbs::AcqSpecCidMid& counter : cidmids) {
    key.value.assign(counter.CID);
    const auto editions = counters.find(key);
    if (editions == counters.end()) continue;
    for (const dbs::ExpandedCounterMetadataSummary& summary : editions->second) {
      if (!isMIDMatch(counter, summary)) continue;
      const bool covered =
          std::all_of(summary.TypeMap.begin(), summary.TypeMap.end(),
                      [&](const auto& entry) { return match.covers(entry.first); });
      if (covered) return true;
      break;
    }
  }
  return false;
}

bool isCntrMatch(const dbs::AcqSpecCidMid& counter,
                 const dbs::ExpandedCounterMetadataSummary& summary) {
  return counter.CID == summary.CidMid.CID.str() && isMIDMatch(counter, summary);
}

bool atleastOneCounterInCounterList(
    const std::vector<dbs::AcqSpecCidMid>& cidmids,
    const std::vector<dbs::ExpandedCounterMetadataSummary>& counters) {
  for (const dbs::AcqSpecCidMid& counter : cidmids) {
    for (const dbs::ExpandedCounterMetadataSummary& summary : counters) {
      if (isCntrMatch(counter, summary)) return true;
    }
  }
  return false;
}

// An address in the order that makes two listings of the same resources equal: by type, id
// value and scheme, byte by byte.
std::vector<pcommon::RsrcId> sortedRsrcAddr(std::vector<pcommon::RsrcId> addr) {
  std::sort(addr.begin(), addr.end());
  return addr;
}

// Whether debug records are written, so that a record's costly fields are encoded only then.
bool debugging() { return Loggers().Logger().Enabled(plogger::Level::Debug); }

}  // namespace

base::Result<std::vector<dbs::AcqSpec>> acqSpecMgr::GetByFcrResourcesAndCounters(
    const pcommon::RsrcIdSet& fcrs, const CounterSummaries& counters) {
  base::ReadGuard lock(muxAcqSpecs);
  auto [specs, err] = readAllOrWarn();
  if (err) return {{}, err};
  std::vector<dbs::AcqSpec> matchingSpecs;
  for (dbs::AcqSpec& spec : specs) {
    if (isDone(spec)) continue;
    const rsrcTypeMatch match = matchRsrcTypes(spec, fcrs);
    if (!match.matchedByFcr) continue;
    const std::vector<dbs::AcqSpecCidMid> cidmids = GetCidMids(spec);
    if (cidmids.empty() || !atleastOneCounterInCounterMap(cidmids, counters, match)) continue;
    debugSpec("AcqSpec Appended", "AcqSpec", spec);
    matchingSpecs.push_back(std::move(spec));
  }
  if (matchingSpecs.empty() && debugging()) {
    Loggers().Logger().Debug("No matchingSpecs found for given list of counters and resources",
                             jsonField("counters", counters));
  }
  return {std::move(matchingSpecs), {}};
}

base::Result<std::vector<dbs::AcqSpec>> acqSpecMgr::GetByResourcesAndCounters(
    const std::vector<std::vector<pcommon::RsrcId>>& resources,
    const std::vector<dbs::ExpandedCounterMetadataSummary>& counters) {
  std::vector<std::vector<pcommon::RsrcId>> sortedAddrs;
  sortedAddrs.reserve(resources.size());
  for (const std::vector<pcommon::RsrcId>& addr : resources) {
    sortedAddrs.push_back(sortedRsrcAddr(addr));
  }

  base::ReadGuard lock(muxAcqSpecs);
  auto [specs, err] = readAllOrWarn();
  if (err) return {{}, err};
  std::vector<dbs::AcqSpec> matchingSpecs;
  for (dbs::AcqSpec& spec : specs) {
    if (isDone(spec)) continue;
    const std::vector<pcommon::RsrcId> addr = sortedRsrcAddr(spec.ExtractRsrcAddr());
    // The spec is one result for every listing of its address.
    const auto equalAddrs = std::count(sortedAddrs.begin(), sortedAddrs.end(), addr);
    if (equalAddrs == 0 || !atleastOneCounterInCounterList(GetCidMids(spec), counters)) continue;
    for (auto n = equalAddrs; n > 1; --n) {
      debugSpec("AcqSpec Appended", "AcqSpec", spec);
      matchingSpecs.push_back(spec);
    }
    debugSpec("AcqSpec Appended", "AcqSpec", spec);
    matchingSpecs.push_back(std::move(spec));
  }
  if (matchingSpecs.empty() && debugging()) {
    Loggers().Logger().Debug("matchingSpecs is empty for given list of counters and resources",
                             jsonField("counters", counters), jsonField("resources", resources));
  }
  return {std::move(matchingSpecs), {}};
}

}  // namespace peldor::acqspecmgr
