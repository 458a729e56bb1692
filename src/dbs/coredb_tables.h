// The table models of the core database and the helpers its operations share.
#pragma once

#include <cstdint>

#include "base/errors/error.h"
#include "dbs/dbpq/sql_builder.h"

namespace peldor::dbs {

const TableModel& acqSpecTable();
const TableModel& acqSpecXEndpointTable();
const TableModel& counterSetTable();
const TableModel& endpointsTable();
const TableModel& peldorConfigTable();

// A marker for conflict detection: a non-negative 63-bit random integer.
int64_t drawDevnullMarker();

// The access layer's unexpected-row-count failure reported as the row-id-not-present error;
// any other error (or none) as it came.
base::Error rowCountAsRowIdNotPresent(base::Error err);

}  // namespace peldor::dbs
