// How the store's failures on the endpoint table become the component's errors. The tests see
// through both stores' errors (the relational store's and the cache's).
#pragma once

#include "base/errors/error.h"
#include "dbs/records/column_types.h"

namespace peldor::communicationmgr {

// A unique conflict becomes "Already existing ClientSpec error" naming `existingID` (the id the
// store returned with the error) as "existingClientSpecID"; any other failure "System error
// occurred" with the failure as cause.
base::Error insertError(const base::Error& err, dbs::DbID existingID);

// A missing row becomes "ClientSpec does not exist"; a unique conflict "Already existing
// ClientSpec error" with "existingClientSpecID" "0"; any other failure "System error occurred"
// with the failure as cause.
base::Error updateError(const base::Error& err);

}  // namespace peldor::communicationmgr
