// The create request of the appliance's acquisition-specs API made from a stored spec.
#pragma once

#include "dbs/records/acqspec.h"
#include "peldor_dwix_client_bindings/acq_specs_types.h"

namespace peldor::acqspecscreator::sltsa {

// Counters: the counter reference always (its MID only when set), the counter set only when not
// 0, both as decimal text; every resource in order with its own type, id value, scheme and
// predicate (empty ones included); interval, expiration and memo always; no endpoints.
peldor_dwix_client_bindings::AcqSpecsCreateSpec dbsToDwixAcqSpecCreateSpec(
    const dbs::AcqSpec& acqSpec);

}  // namespace peldor::acqspecscreator::sltsa
