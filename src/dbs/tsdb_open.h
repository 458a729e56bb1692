// Opening and closing the time-series store, its settings, its retention and the two ways its
// oldest partition leaves: by expiry (the partition-drop task) and by force when the database
// has grown past the watermark (the size check of the ingestion).
//
// Every operation may be called from any task. After CloseTsDB none of them touches the pool:
// those with an error result return ErrDbClosed in a DbpqError, the others do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/coredb.h"
#include "dbs/tsdb.h"

namespace peldor::dbs {

// Pool settings OpenTsdb uses for a setting given as 0.
inline constexpr int kTsdbDefaultMaxOpenConns = 20;
inline constexpr int kTsdbDefaultMaxIdleConns = 10;
inline constexpr int kTsdbDefaultMaxConnLifetimeSecs = 3600;

// Stored when neither options nor the configuration row give sizes: 100 GiB and 90 GiB.
inline constexpr int64_t kDefaultTsdbSizeMaxBytes = 107374182400;
inline constexpr int64_t kDefaultTsdbSizeWatermark = 96636764160;

// Settles the sizes (the arguments when the maximum is non-zero, else the row's pair when it
// holds one, else the defaults), writes them into the configuration row (always), and returns
// the built-in configuration with those sizes, a size check every (max - watermark) / 200 rows
// bounded to 1,000..1,000,000, and `getDbSizeBytes` as probe unless it is empty. Row read and
// write failures come back unchanged.
base::Result<TsdbConfig> ComputeAndPersistTsdbConfig(CoreDB& coredb, int64_t tsdbSizeMaxBytes,
                                                     int64_t tsdbSizeWatermark,
                                                     std::function<int64_t()> getDbSizeBytes);

// Opens the store on connStr (0 selects 20 open, 3,600 s, 10 idle connections) with pconfig, or
// the built-in configuration when null. A database that cannot be opened raises base::Panic
// (dbpqOpen); so does a configuration that breaks its invariants ("Internal error"). A probe of
// the kind dbsmgr::ComputeFuncGetDbSizeBytes makes outside the appliance is bound to the size of
// this store's database. Points the store's and the table's gauges at the new store.
std::shared_ptr<Tsdb> OpenTsdb(const std::string& connStr, int maxOpenConns,
                               int maxConnLifetimeSecs, int maxIdleConns, const TsdbConfig* pconfig,
                               base::Clock& clock = base::SystemClock());

// Start-up overrides: each positive value replaces the retention or the partition range, with
// no bounds.
void TsdbBluntlyOverrideDataRawConfig(Tsdb& tsdb, int64_t retentionSecs, int64_t partRangeSecs);

// Runs preCloseChores (when given), then closes the pool. Closing twice returns no error and
// runs nothing the second time.
base::Error CloseTsDB(Tsdb& tsdb, const std::function<void()>& preCloseChores);
const std::string& GetTsDBRevision(Tsdb& tsdb);
int64_t GetPortOfTsDb(Tsdb& tsdb);
// A copy of the store's configuration (the store's Config; the name Config is the start-up
// record's).
TsdbConfig ConfigOf(Tsdb& tsdb);

// Bounded retention (false, nothing changed, for a value <= 0); memory only.
bool SetRetentionTime(Tsdb& tsdb, int64_t retentionSecs);
int64_t RetentionTimeSec(Tsdb& tsdb);

// Designates the store's partitioned table; only DropPartitionsIfExpired reads it.
using tsdbTableHandle = const tsdbTable*;

struct timeToDropPartition {
  int64_t seconds = 0;
  tsdbTableHandle handle = nullptr;
};

// For a table with partitions: the seconds until the oldest expires (<= 0: expired) and the
// table's handle; otherwise 0 and no handle.
timeToDropPartition GetTimeToDropPartitionSecs(Tsdb& tsdb);

// Drops the oldest partition if it has expired, then the ghost addresses that ended with it. A
// null handle does nothing. A failed drop is returned; the partition stays.
base::Error DropPartitionsIfExpired(Tsdb& tsdb, tsdbTableHandle handle);

// The size check: when the probe answers more than the watermark, drops the oldest partition by
// force and answers whether one was dropped. A failed drop is logged and answered as false.
bool deletePartitionIfDbTooLarge(Tsdb& tsdb);

}  // namespace peldor::dbs
