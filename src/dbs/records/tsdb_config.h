// The configuration of the time-series store, which the data-access interfaces hand out as well,
// so it lives with the stored records rather than with the PostgreSQL store.
#pragma once

#include <cstdint>
#include <functional>

namespace peldor::dbs {

// The size probe of the built-in configuration: always 42 bytes.
int64_t getSillyDbSizeBytes();

// The configuration of the time-series store, settled at start-up and read-only afterwards.
// The defaults form TsdbConfigDefault().
struct TsdbConfig {
  // Must satisfy 0 <= value < partition range at open.
  int64_t coalesceTimeSec = 11;
  // Row threshold of the ingestion's bulk copy; positive.
  int minDPsPerCopyIn = 5;
  // Maximum size, as stored in the configuration row: 100 GiB.
  int64_t SizeMaxBytes = 107374182400;
  // Used size above which the oldest partition is dropped: 90 GiB.
  int64_t SizeWatermark = 96636764160;
  // Data points between two size checks: 1,000 to 1,000,000.
  int64_t numDPsPerEvalTsdbSize = 1000;
  // Capacity of the resource-address cache; 0 selects the cache's default (100,000).
  int MaxItemsCacheRsrcAddr = 0;
  // The used bytes compared with the watermark.
  std::function<int64_t()> getDbSizeBytes = getSillyDbSizeBytes;
};

const TsdbConfig& TsdbConfigDefault();

}  // namespace peldor::dbs
