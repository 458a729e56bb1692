// The ghost sweep of the state store: deletes a provider's stale links to counter editions and
// then every row that nothing refers to any more (metadata rows without links, counters without
// metadata, schemas without counters, definitions in no schema).
//
// Each deletion is its own statement on `dbtx` (the pool, or the caller's transaction); a failure
// stops the sweep and deletions already made stay. Adds what it deletes to the ghost counters of
// `tele`. Safe from any task.
#pragma once

#include <span>

#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/sttdb_telemetry.h"

namespace peldor::dbs {

// Up to five deletions, in order, each running only when no earlier one failed:
//   1. the links of provider `pid` to the editions metasIds2del, when the list is not empty
//      (exactly one row per id);
//   2. metadata rows without links: when isForceAll, isForceCM, or 1 deleted a link;
//   3. counters without metadata: when isForceAll, or isForceCM and 2 deleted a row;
//   4. schemas without counters: when isForceAll, or 3 deleted a row;
//   5. definitions in no schema: when isForceAll, or 4 deleted a row.
// Deletions 2 to 5 sweep the whole store. Returns the first failure.
base::Error deletePxCrowsAndGhosts(DbpqOrTx& dbtx, DbID pid, std::span<const DbID> metasIds2del,
                                   bool isForceAll, bool isForceCM, telemetryOfStateDB& tele);

}  // namespace peldor::dbs
