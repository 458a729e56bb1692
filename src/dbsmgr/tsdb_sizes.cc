/*
 * Settles the maximum size and watermark of the time-series store from the flags, the stored
 * maximum and, on the appliance, the size of the disk partition. The options are validated first,
 * so the later branches can count on both sizes being given or neither. A separate part supplies
 * the function that measures the store's current size, either from the disk or through a probe
 * whose measure is bound later.
 */
#include "dbsmgr/tsdb_sizes.h"

#include <utility>

#include "dbsmgr/logger.h"
#include "plogger/field.h"

namespace peldor::dbsmgr {
namespace {

// Drops the fraction instead of rounding.
int64_t truncTimes(double factor, int64_t v) {
  return static_cast<int64_t>(factor * static_cast<double>(v));
}

}  // namespace

// The first failing check decides the error. The watermark check comes after the one that demands
// both sizes or none, so it has a maximum to compare with.
base::Error validateTsdbOptions(bool recomputeFlag, bool firstInit, bool isAppliance,
                                int64_t flagTsdbSizeMaxBytes, int64_t flagTsdbWatermark) {
  const bool maxGiven = flagTsdbSizeMaxBytes != 0;
  const bool watermarkGiven = flagTsdbWatermark != 0;
  if (!isAppliance && recomputeFlag) {
    return base::Error::New("Recompute flag should not be used when running outside appliance");
  }
  if (firstInit && recomputeFlag) {
    return base::Error::New("Recompute PTSDB size flag at first init is invalid");
  }
  if (maxGiven && recomputeFlag) {
    return base::Error::New("Recompute PTSDB and TSDB sizes flags are mutually exclusive");
  }
  if (maxGiven != watermarkGiven) {
    return base::Error::New("Both TSDB max size and watermark should be specified or none");
  }
  if (maxGiven && flagTsdbSizeMaxBytes < kOneGiB) {
    return base::Error::New("TSDB max size can not be lesser then 1 GB");
  }
  // Both ends are excluded: for a maximum of 10,000,000,000 the watermark must lie above
  // 9,000,000,000 and below 9,800,000,000.
  if (watermarkGiven && !(truncTimes(0.9, flagTsdbSizeMaxBytes) < flagTsdbWatermark &&
                          flagTsdbWatermark < truncTimes(0.98, flagTsdbSizeMaxBytes))) {
    return base::Error::New("TSDB watermark should be in the range 90% to 98% of the max size");
  }
  return {};
}

tsdbSizes GetTsdbSizesFrmExtConfig(PeldorPostgresProcess& vp, bool recomputeFlag, bool isAppliance,
                                   int64_t currentConfigMaxSize, int64_t flagTsdbSizeMaxBytes,
                                   int64_t flagTsdbWatermark) {
  // A stored maximum of 0 means that no size has been configured yet.
  const bool firstInit = currentConfigMaxSize == 0;
  if (firstInit) Logger().Info("CoreDB config is pristine");
  if (base::Error err = validateTsdbOptions(recomputeFlag, firstInit, isAppliance,
                                            flagTsdbSizeMaxBytes, flagTsdbWatermark)) {
    return {0, 0, err};
  }
  const bool maxGiven = flagTsdbSizeMaxBytes != 0;
  if (maxGiven) {
    Logger().Info("TSDB sizes are specified by the user. No need to compute the same.",
                  plogger::Int("Max size", flagTsdbSizeMaxBytes),
                  plogger::Int("Watermark", flagTsdbWatermark));
  }
  if (recomputeFlag) {
    Logger().Info(
        "Recompute flag present. TSDB Sizes will be computed from underlying /storage/ptsdb disk "
        "partition in SLTSA");
  }
  // Outside the appliance the disk is not consulted; without size flags this returns 0 and 0 with
  // no error.
  if (!isAppliance) return {flagTsdbSizeMaxBytes, flagTsdbWatermark, {}};

  const int64_t total = vp.GetDbSizesBytes(kPtsdbPath).total;
  Logger().Info("PTSDB partition size", plogger::Int(kPtsdbPath, total));
  const int64_t limit = truncTimes(0.85, total);
  // Also taken when sizes are already stored and no flag is given: 0 is within the limit, so 0 and
  // 0 come back without an error.
  if (maxGiven || (!recomputeFlag && !firstInit)) {
    if (flagTsdbSizeMaxBytes <= limit) return {flagTsdbSizeMaxBytes, flagTsdbWatermark, {}};
    return {0, 0, base::Error::New("TSDB Max size should be less than PTSDB partition size")};
  }
  // Reached on a recompute, or at first init without sizes. A partition of 100,000,000,000 bytes
  // gives a maximum of 85,000,000,000 and a watermark of 80,750,000,000. A limit of exactly
  // kOneGiB is refused.
  if (limit > kOneGiB) return {limit, truncTimes(0.95, limit), {}};
  return {0, 0, base::Error::New("PTSDB partition size too small")};
}

// The binding sits behind a shared pointer, so a measure bound later also reaches copies of the
// probe.
storeSizeProbe::storeSizeProbe() : binding_(std::make_shared<binding>()) {}

// The measure is copied under the lock but run outside it, so a slow one doesn't hold up bind.
// Until one is bound the answer is 0.
int64_t storeSizeProbe::operator()() const {
  std::function<int64_t()> measure;
  {
    std::lock_guard lock(binding_->mu);
    measure = binding_->measure;
  }
  return measure ? measure() : 0;
}

void storeSizeProbe::bind(std::function<int64_t()> measure) const {
  std::lock_guard lock(binding_->mu);
  binding_->measure = std::move(measure);
}

std::function<int64_t()> ComputeFuncGetDbSizeBytes(std::shared_ptr<PeldorPostgresProcess> vp,
                                                   bool isAppliance) {
  if (isAppliance && !vp->IsContainerized()) {
    // The lambda shares ownership of vp and keeps it alive. It reports all used bytes of that file
    // system, not just the store's own.
    return [vp] { return vp->GetDbSizesBytes(kPtsdbPath).used; };
  }
  return storeSizeProbe();
}

}  // namespace peldor::dbsmgr
