// From stored acquisition specs to their forms in the public API: the acquisition-spec
// service's AcqSpecsInfo and the cache service's CacheAcqSpec. Row ids become their decimal
// texts, the row id 0 the empty text; the endpoint ids are given only while the feature switch
// PELDOR_SRE_HEALTH is on.
//
// Safe from any thread: the functions only read their arguments.
#pragma once

#include <span>
#include <vector>

#include "dbs/records/acqspec.h"
#include "dwixgen/peldor/acq_specs.h"
#include "dwixgen/peldor/cache.h"

namespace peldor::dwix::util {

// Status "ENABLED" while the expiration lies after the present second, else "EXPIRED".
dwixgen::peldor::AcqSpecsInfo DbsAcqSpec2AcqSpecInfo(const dbs::AcqSpec& spec);
std::vector<dwixgen::peldor::AcqSpecsInfo> DbsAcqSpecs2AcqSpecInfos(
    std::span<const dbs::AcqSpec> specs);

// As DbsAcqSpec2AcqSpecInfo, but the status is left empty and the memo is always present.
dwixgen::peldor::CacheAcqSpec DbsAcqSpec2CacheAcqSpec(const dbs::AcqSpec& spec);
std::vector<dwixgen::peldor::CacheAcqSpec> DbsAcqSpecs2CacheAcqSpecs(
    std::span<const dbs::AcqSpec> specs);

}  // namespace peldor::dwix::util
