// The API's form of the resource ids that the time-series store keeps for a resource address.
// Pure; safe from any thread.
#pragma once

#include <vector>

#include "dbs/records/dbs_rsrc_id.h"
#include "dwixgen/peldor/package_types.h"

namespace peldor::dwix::util {

// One API resource id per stored one, in the store's order: its key, type, id value and scheme
// as stored, the key and the scheme set even when empty (so a client tells "none" from "not
// sent"), and no predicate.
std::vector<dwixgen::peldor::RsrcId> DbsRidsToModelRids(const std::vector<dbs::DbsRsrcId>& rids);

}  // namespace peldor::dwix::util
