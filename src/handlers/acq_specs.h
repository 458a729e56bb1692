// The acquisition specs the REST API creates and lists, through the acquisition-spec manager.
//
// Failures come back as errors answered with base::http::StatusOf: 409 for a spec the caller
// must fix, otherwise (500) the conversion's or the manager's failure, logged at error level.
// Keeps nothing between calls; safe from any thread (the manager takes concurrent use).
#pragma once

#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/errors/error.h"
#include "rest/models/acq_spec.h"
#include "rest/models/answers.h"

namespace peldor::handlers {

// Stores `body` (null: the request had none) as a new spec without user id and answers its id.
// A spec the validation refuses gives 409 "Client supplied invalid AcqSpec: <the rule broken>".
base::Result<rest::models::NewID> createAcqSpec(acqspecmgr::Interface& manager,
                                                const rest::models::AcqSpec* body);

// Every stored spec, internal and expired ones included, in ascending id order.
base::Result<std::vector<rest::models::AcqSpec>> listAcqSpecs(acqspecmgr::Interface& manager);

}  // namespace peldor::handlers
