// The rules a REST acquisition spec must meet before it is created: a first filter only, since
// the acquisition-spec manager checks the stored form again when the spec is added.
//
// Pure function of its arguments and the clock; safe from any thread.
#pragma once

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "rest/models/acq_spec.h"

namespace peldor::rest {

// No error when `spec` passes, else the refusal of the first rule it breaks: an error whose text
// is the rule's message alone and whose acqspecmgr::acqSpecError payload has the Code
// "Error: Bad input". The rules, in order:
//   1. the spec is given                                      "AcqSpec is Empty"
//   2. `newSpec`: no id              "AcqSpec ID should be empty"
//      otherwise: an id              "AcqSpec ID cannot be empty for updating spec"
//   3. the expiration is 0, or an epoch second from now (by `clock`) up to 100,000,000,000
//                                                              "Invalid Expiration"
//   4. the interval is 10, 12, 15, 20, 30 or 60               "Invalid Interval"
//   5. counters are given                   "AcqSpec.Counters can not be empty"
//   6. exactly one of a cid (in a given cid_mid) and a set_id, each counted when not empty (a
//      mid alone counts as neither)   "Invalid CounterSpec - Both Counters.CidMid.Cid and
//      Counters.SetId provided" / "... can not be empty"
//   7. resources are given (an empty list is)  "AcqSpec.Resources can not be empty"
//   8. each resource in list order:
//      a null element                   "Invalid Resource - Resource is null"
//      a. no key                        "Invalid Resource - Key should be empty"
//      b. a type                        "Invalid Resource - Type is empty"
//      c. predicate "", "EQUAL" or "ALL" "Invalid Resource - Predicate not supported"
//      d. an id value that is not empty, unless the predicate is "ALL"
//                                       "Invalid Resource - ID is empty"
//      e. a predicate the type supports (pcommon::RsrcType::SupportsQP)
//                                       "Invalid Resource - RsrcType-Predicate Combo not supported"
//   9. no type of the resources is a bad identifier (statsprovider::IsBadRsrcAddrTypeIn); the
//      types are tested together after the last resource    "Invalid Resource Type(s)"
// Memo, status and the number of first-class resources are not checked here.
base::Error ValidateNewAcqSpec(const models::AcqSpec* spec, bool newSpec,
                               const base::Clock& clock = base::SystemClock());

}  // namespace peldor::rest
