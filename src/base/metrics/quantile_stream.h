// A targeted quantile sketch (the biased-quantiles stream of Cormode, Korn, Muthukrishnan and
// Srivastava): it keeps a compressed, sorted list of samples whose size grows with the
// logarithm of the count, and answers each targeted quantile q within rank error eps*n.
//
// The minimum and the maximum are kept exactly, so quantiles 0 and 1 are always exact whatever
// their allowed error. Targets with 0 < q < 1 steer compression; a target with error 0 there
// makes the stream exact and unbounded. Not thread-safe: the owning summary locks around it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace peldor::base::metrics {

class QuantileStream {
 public:
  // quantile -> allowed rank error
  explicit QuantileStream(const std::map<double, double>& objectives);

  // Merges a batch of observations, which must be sorted ascending.
  void InsertSorted(std::span<const double> values);
  // The estimate of quantile q; NaN when the stream is empty.
  double Query(double q) const;
  uint64_t Count() const { return count_; }
  void Reset();
  // The number of samples kept (for tests of boundedness).
  std::size_t SampleCount() const { return samples_.size(); }

 private:
  struct Sample {
    double value;
    double width;  // observations this sample stands for
    double delta;  // uncertainty of its rank
  };
  // A target with its two slopes precomputed: the allowed error grows as 2*eps*r/q above the
  // target's rank and as 2*eps*(n-r)/(1-q) below it. Compression evaluates this for every kept
  // sample, so it avoids divisions.
  struct Target {
    double quantile;
    double above;
    double below;
  };

  // The rank error allowed at rank r when n observations have been seen.
  double Allowed(double r, double n) const;
  void Compress();

  std::vector<Target> targets_;
  std::vector<Sample> samples_;
  uint64_t count_ = 0;
  double min_ = 0;
  double max_ = 0;
};

}  // namespace peldor::base::metrics
