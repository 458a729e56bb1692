// The counter catalogue of the cache's state database: counters, their editions (counter
// metadata) and the links of providers to editions with the status each provider reports. The
// operations read and write the state database; they lock nothing (the data-access mode
// serialises them).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "cache/statements.h"
#include "dbs/records/column_types.h"
#include "dbs/records/counter.h"
#include "statsprovider/catalogue.h"

namespace peldor::cache {

// Whether cmpr may stand between the edition status and its argument: "<", "<=", "=", "<>", ">=",
// ">" or "" (no status condition).
bool isAcceptedCmpr(std::string_view cmpr);

// One line per edition (per link with isResultPxC), filtered by what is not zero or empty.
// A comparison outside the accepted ones is bad input before any statement.
base::Result<std::vector<dbs::CounterMetadata>> selectCounterMetadata(
    DbOrDbTx db, bool isResultPxC, dbs::DbID pid, dbs::DbID cntrId, int64_t sinceSec,
    std::string_view cmpr, const statsprovider::CounterEditionStatus& cntEdStatus);

// Links (or relinks) provider pid to the editions, each with its reported status, in one
// multi-row statement; every link reached gets a new status time.
base::Error upsertPrvdrXCntr(CacheTx& tx, dbs::DbID pid, std::span<const dbs::DbID> metaIds,
                             std::span<const statsprovider::CounterMetadata> metas);

// Deletes provider pid's links to metasIDs2del, then (when links went, or with isForceCM) every
// edition no link names; with isForceCM, when editions went, every counter without editions,
// then every schema no counter uses, then every definition no schema lists. Each step runs only
// after the one before deleted something; outside any transaction.
base::Error deletePxCrowsAndGhosts(Db& db, dbs::DbID pid, std::span<const dbs::DbID> metasIDs2del,
                                   bool isForceCM);

}  // namespace peldor::cache
