// The records of the acquisition-specs service "com.tuvora.peldor.acq_specs" as its client sends
// and reads them: what create and update take, what get and list answer, the filter of list and
// the state of a spec. They are the serving instance's own records (dwixgen/peldor/acq_specs.h),
// named here beside the client.
#pragma once

#include "dwixgen/peldor/acq_specs.h"
#include "peldor_dwix_client_bindings/package_types.h"

namespace peldor::peldor_dwix_client_bindings {

using dwixgen::peldor::AcqSpecsCounterSpec;
using dwixgen::peldor::AcqSpecsCounterSpecBindingType;
using dwixgen::peldor::AcqSpecsCreateSpec;
using dwixgen::peldor::AcqSpecsCreateSpecBindingType;
using dwixgen::peldor::AcqSpecsFilterSpec;
using dwixgen::peldor::AcqSpecsFilterSpecBindingType;
using dwixgen::peldor::AcqSpecsInfo;
using dwixgen::peldor::AcqSpecsInfoBindingType;
using dwixgen::peldor::AcqSpecsListResult;
using dwixgen::peldor::AcqSpecsListResultBindingType;
using dwixgen::peldor::AcqSpecsStatusEnum;
using dwixgen::peldor::AcqSpecsUpdateSpec;
using dwixgen::peldor::AcqSpecsUpdateSpecBindingType;

}  // namespace peldor::peldor_dwix_client_bindings
