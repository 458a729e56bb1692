// Which edition of a counter a query reads: the counter instances of one acquisition spec, made
// from its counters, its resource-id map and the provider's counter catalogue. Pure functions
// over their arguments; the curator's own business, shown here so the edition rules are tested
// on their own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/counter.h"
#include "statsprovider/query.h"

namespace peldor::qcurator {

// The edition a query reads when the spec names none: its edition id and counter handle.
struct midAndCHandle {
  int64_t mid = 0;
  int64_t chandle = 0;
};

// Chooses among the editions of one counter, in the catalogue's order (ascending id): a
// "DEFAULT" edition wins over all others, a "CURRENT" one over "DEPRECATED" and unmarked ones,
// and among editions of the same winning status the smallest id wins; unmarked editions replace
// a "DEPRECATED" choice and one another, so the last unmarked one wins among them. Editions of
// any other status are ignored. When the choice ends unmarked (nothing chosen gives 0 and 0) the
// warning "Counter Edition Status is not designated." is logged with "Mid" and "Chandle".
midAndCHandle determineMidAndCHandle(
    const std::vector<dbs::ExpandedCounterMetadataSummary>& editions);

// One instance per counter whose id has editions in `catalogue`, in the counters' order, each
// with `resourceIds`. A counter that names its MID gets the smallest edition id carrying that
// MID as its handle, or -1 when no edition carries it (the instance is made all the same).
std::vector<statsprovider::CounterInstance> constructStatsCounterInstances(
    const std::vector<dbs::AcqSpecCidMid>& counters,
    const std::map<std::string, std::string>& resourceIds,
    const acqspecmgr::CounterSummaries& catalogue);

// The editions of `cid` in `catalogue`, or none (null) when it has none.
const std::vector<dbs::ExpandedCounterMetadataSummary>* editionsOf(
    const acqspecmgr::CounterSummaries& catalogue, const std::string& cid);

}  // namespace peldor::qcurator
