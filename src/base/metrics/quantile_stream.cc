#include "base/metrics/quantile_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace peldor::base::metrics {

QuantileStream::QuantileStream(const std::map<double, double>& objectives) {
  for (const auto& [q, eps] : objectives) {
    if (q > 0 && q < 1) targets_.push_back(Target{q, 2 * eps / q, 2 * eps / (1 - q)});
  }
}

double QuantileStream::Allowed(double r, double n) const {
  double allowed = std::numeric_limits<double>::max();
  for (const Target& t : targets_) {
    double f = r >= t.quantile * n ? t.above * r : t.below * (n - r);
    allowed = std::min(allowed, f);
  }
  return allowed;
}

void QuantileStream::InsertSorted(std::span<const double> values) {
  if (values.empty()) return;
  if (count_ == 0) {
    min_ = values.front();
    max_ = values.back();
  } else {
    min_ = std::min(min_, values.front());
    max_ = std::max(max_, values.back());
  }
  if (targets_.empty()) {
    count_ += values.size();
    return;
  }
  std::vector<Sample> merged;
  merged.reserve(samples_.size() + values.size());
  double n = static_cast<double>(count_);
  double rank = 0;  // observations before the merge point
  std::size_t i = 0;
  for (double v : values) {
    while (i < samples_.size() && samples_[i].value <= v) {
      rank += samples_[i].width;
      merged.push_back(samples_[i++]);
    }
    // A new sample between two kept ones inherits their rank uncertainty; one at either end
    // has an exactly known rank.
    double delta = 0;
    if (!merged.empty() && i < samples_.size()) {
      delta = std::max(0.0, std::floor(Allowed(rank, n)) - 1);
    }
    merged.push_back(Sample{v, 1, delta});
    n += 1;
    rank += 1;
  }
  merged.insert(merged.end(), samples_.begin() + static_cast<std::ptrdiff_t>(i), samples_.end());
  samples_ = std::move(merged);
  count_ += values.size();
  Compress();
}

void QuantileStream::Compress() {
  if (samples_.size() < 3) return;
  double n = static_cast<double>(count_);
  std::vector<Sample> kept;
  kept.reserve(samples_.size());
  Sample x = samples_.back();
  double rank = n - 1 - x.width;
  // Walk from the top, folding a sample into its upper neighbour while the neighbour's rank
  // uncertainty stays within what the targets allow there. The first sample is never folded.
  for (std::size_t i = samples_.size() - 1; i-- > 1;) {
    const Sample& c = samples_[i];
    if (c.width + x.width + x.delta <= Allowed(rank, n)) {
      x.width += c.width;
    } else {
      kept.push_back(x);
      x = c;
    }
    rank -= c.width;
  }
  kept.push_back(x);
  kept.push_back(samples_.front());
  std::reverse(kept.begin(), kept.end());
  samples_ = std::move(kept);
}

double QuantileStream::Query(double q) const {
  if (count_ == 0) return std::numeric_limits<double>::quiet_NaN();
  if (q <= 0) return min_;
  if (q >= 1) return max_;
  if (samples_.empty()) return std::numeric_limits<double>::quiet_NaN();
  // Each kept sample's true rank lies between the observations before it (inclusive of its own
  // width) and that plus its delta; answer with the sample whose rank interval is centred
  // closest to the wanted rank. The compression invariant keeps that interval within the
  // target's allowed error.
  const double wanted = std::ceil(q * static_cast<double>(count_));
  double rank = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  double best = samples_.front().value;
  for (const Sample& s : samples_) {
    rank += s.width;
    double distance = std::abs(rank + s.delta / 2 - wanted);
    if (distance < best_distance) {
      best_distance = distance;
      best = s.value;
    }
  }
  return best;
}

void QuantileStream::Reset() {
  samples_.clear();
  count_ = 0;
  min_ = 0;
  max_ = 0;
}

}  // namespace peldor::base::metrics
