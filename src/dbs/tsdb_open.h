// Opening the time-series store and settling its sizes. The store's handle operations, its
// retention and the two ways its oldest partition leaves (by expiry, for the partition-drop task,
// and by force when the database has grown past the watermark, for the size check of the
// ingestion) are members of Tsdb defined in tsdb_open.cc.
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

}  // namespace peldor::dbs
