// The package-wide records of the public JSON-RPC API that the clients exchange: the counter
// reference CidMid, the resource identifier RsrcId and its QueryPredicateEnum. They are the
// serving instance's own records (dwixgen/peldor/package_types.h), named here so that the
// clients' users need not know where they live.
#pragma once

#include "dwixgen/peldor/package_types.h"

namespace peldor::peldor_dwix_client_bindings {

using dwixgen::peldor::CidMid;
using dwixgen::peldor::CidMidBindingType;
using dwixgen::peldor::QueryPredicateEnum;
using dwixgen::peldor::RsrcId;
using dwixgen::peldor::RsrcIdBindingType;

}  // namespace peldor::peldor_dwix_client_bindings
