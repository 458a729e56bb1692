// The counters of the time-series store, and the two operations that count and log samples the
// ingestion drops or refuses as obsolete. Every counter only grows, by atomic additions from any
// task, and is read without a lock; eleven of them are published as gauges by
// registerTeleOfTsdb (tsdb.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/sttdb_telemetry.h"

namespace peldor::dbs {

struct telemetryOfTsdb {
  teleCounter cntDPsIngested{0};
  teleCounter cntEmptySpSnapshotValues{0};
  teleCounter cntDPsObsolete{0};
  teleCounter cntDPsDropped{0};
  teleCounter cntIngestUniqueViolations{0};
  teleCounter cntBadRSrcAddrs{0};
  teleCounter cntDelGhostRsrcAddrsInMem{0};
  teleCounter cntDelGhostRsrcAddrs{0};
  teleCounter cntDelGhostRsrcIds{0};
  teleCounter errsSelectUpsertSpRsrcAddr{0};
  teleCounter errsGetSpRsrcAddrInfo{0};
  teleCounter errsUpsertSpRsrcAddr{0};
  teleCounter racesUpdateSpRsrcAddrEndEx{0};

  // Adds numDPs to cntDPsDropped and logs "Tsdb dropped data point" at debug level with
  // "AT-func()", "message", "numDPs" and, when there is one, "error".
  void droppedDataPoints(std::string_view atFunc, std::string_view msg, int numDPs,
                         const base::Error& err);
  // Adds numDPs to cntDPsObsolete and logs "Obsolete stats-data" at debug level with
  // "AT-func()", "timestamp" and "numDPs".
  void obsoleteDataPoints(std::string_view atFunc, base::Time timestamp, int numDPs);
};

}  // namespace peldor::dbs
