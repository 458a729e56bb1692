// The API's forms of the stored counter catalogue: the metadata editions of a counter and the
// counters of a counter set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/counter.h"
#include "dwix/common/repository.h"
#include "dwixgen/peldor/counter_metadata.h"
#include "dwixgen/peldor/package_types.h"

namespace peldor::dwix::util {

// The metadata editions of the first stored counter of `cid`, in the store's order, restricted
// to `status` when `cmpr` is "=" (an empty `cmpr` keeps every edition). No counter gives none
// and no error; more than one logs a warning and the others are ignored. Store failures are
// logged and returned.
base::Result<std::vector<dwixgen::peldor::CounterMetadataInfo>> HandleCounterMetadata(
    const dwix::common::Repository& repo, std::string_view cid, std::string_view status,
    std::string_view cmpr);

// One edition as the API shows it, under `cid`; `user_info` and `pid` stay absent.
dwixgen::peldor::CounterMetadataInfo CounterMetadataInfoOf(std::string cid,
                                                           const dbs::CounterMetadata& edition);

// The counters in their order, each with its MID in decimal when one is set.
std::vector<dwixgen::peldor::CidMid> AcqSpecsCidMidsToModelCidMids(
    const std::vector<dbs::AcqSpecCidMid>& cidMids);

}  // namespace peldor::dwix::util
