// The time-series store's size limits from the options, the stored configuration row and, on
// the appliance, the file system that holds the time-series data; and the probe of used bytes
// that the store's size check compares with its watermark.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/errors/error.h"
#include "dbsmgr/postgres_process.h"

namespace peldor::dbsmgr {

inline constexpr int64_t kOneGiB = 1073741824;
// Where the time-series data lives on the appliance.
inline constexpr const char* kPtsdbPath = "/storage/ptsdb";

// The first rule the options break, in this order, with its exact text: recompute outside the
// appliance; recompute at first init; recompute beside a maximum; only one of maximum and
// watermark; a maximum below 1 GiB; a watermark not strictly between 90% and 98% of it.
base::Error validateTsdbOptions(bool recomputeFlag, bool firstInit, bool isAppliance,
                                int64_t flagTsdbSizeMaxBytes, int64_t flagTsdbWatermark);

struct tsdbSizes {
  int64_t maxBytes = 0;
  int64_t watermark = 0;
  base::Error err;
};

// The sizes to store; (0, 0) without error means "keep what is stored (or the defaults)".
// Outside the appliance the options come back unchanged; inside, they are checked against 85% of
// the partition, or computed from it (85% and 95% of that) on a first start or a recompute.
tsdbSizes GetTsdbSizesFrmExtConfig(PeldorPostgresProcess& vp, bool recomputeFlag, bool isAppliance,
                                   int64_t currentConfigMaxSize, int64_t flagTsdbSizeMaxBytes,
                                   int64_t flagTsdbWatermark);

// A probe outside the appliance: the size of the database that holds the time-series, asked on
// the store's own connection. The store binds the measurement when it opens (bind); until then,
// and when the measurement fails, the probe answers 0 (nothing to drop). Copies share the
// binding, so the copy kept in the store's configuration sees it. Safe from any thread.
class storeSizeProbe {
 public:
  storeSizeProbe();
  int64_t operator()() const;
  void bind(std::function<int64_t()> measure) const;

 private:
  struct binding {
    std::mutex mu;
    std::function<int64_t()> measure;
  };
  std::shared_ptr<binding> binding_;
};

// The used bytes the size check compares with the watermark. Inside the appliance (and not
// containerised): the used bytes of the file system holding /storage/ptsdb, read at each call.
// Elsewhere a storeSizeProbe: the root file system says nothing about the store's size.
std::function<int64_t()> ComputeFuncGetDbSizeBytes(std::shared_ptr<PeldorPostgresProcess> vp,
                                                   bool isAppliance);

}  // namespace peldor::dbsmgr
