/*
 * Keeps a running count and sum together with quantiles over a sliding time window. Observations
 * go into a buffer, which is sorted and merged into all the quantile streams; the streams are
 * cleared in turn as time passes, and the one at the head answers queries. Ageing happens on
 * demand inside Observe and Write, with no timer, and it must come before new values are buffered
 * or quantiles are read. One mutex guards the buffer, the streams, the head position and the
 * totals.
 */
#include "base/metrics/summary.h"

#include <algorithm>
#include <utility>

namespace peldor::base::metrics {

std::map<double, double> DefObjectives() {
  return {{0, 0},        {0.5, 0.05},     {0.75, 0.025}, {0.95, 0.005},
          {0.99, 0.001}, {0.999, 0.0001}, {1, 0}};
}

Summary::Summary(SummaryOpts opts) : opts_(std::move(opts)) {
  // NaN fails these comparisons as well, so it is refused like a value out of range.
  bool objectives_ok = std::all_of(opts_.objectives.begin(), opts_.objectives.end(), [](auto& o) {
    return o.first >= 0 && o.first <= 1 && o.second >= 0 && o.second <= 1;
  });
  if (!objectives_ok) {
    err_ = Error::New("summary quantiles and their errors must be between 0 and 1");
    opts_.objectives = DefObjectives();
  }
  if (opts_.age_buckets == 0 || opts_.max_age <= Duration::zero()) {
    err_ = Error::New("summary needs a positive max age and at least one age bucket");
    opts_.age_buckets = kDefAgeBuckets;
    opts_.max_age = kDefMaxAge;
  }
  // Unlike the settings above, a zero buffer size or a null clock means "use the default" and sets
  // no error.
  if (opts_.buf_cap == 0) opts_.buf_cap = kDefBufCap;
  if (opts_.clock == nullptr) opts_.clock = &SystemClock();
  // Needs the checks above, which rule out a division by zero. With the defaults this is 10
  // minutes / 5 = 2 minutes per stream.
  stream_duration_ = opts_.max_age / opts_.age_buckets;
  streams_.assign(opts_.age_buckets, QuantileStream(opts_.objectives));
  buffer_.reserve(opts_.buf_cap);
  head_expires_ = opts_.clock->Now() + stream_duration_;
}

void Summary::Observe(double v) {
  Time now = opts_.clock->Now();
  std::lock_guard lock(mu_);
  // Ageing comes first so that the new value is not flushed into a stream that is about to be
  // cleared.
  RotateIfDue(now);
  buffer_.push_back(v);
  if (buffer_.size() >= opts_.buf_cap) Flush();
  ++count_;
  sum_ += v;
}

// Gives the sorted batch to all streams, not just the head, since each covers a different span of
// time. It is const because Write needs it, hence the mutable members.
void Summary::Flush() const {
  if (buffer_.empty()) return;
  std::sort(buffer_.begin(), buffer_.end());
  for (QuantileStream& s : streams_) s.InsertSorted(buffer_);
  buffer_.clear();
}

void Summary::RotateIfDue(Time now) const {
  if (now < head_expires_) return;
  // What is buffered was observed before this moment and belongs to the window being aged.
  Flush();
  if (now - head_expires_ >= opts_.max_age) {
    // Idle for longer than the whole window: nothing in it is recent any more.
    for (QuantileStream& s : streams_) s.Reset();
    head_expires_ = now + stream_duration_;
    return;
  }
  // Several steps may be due at once. With 2-minute streams and a head expiring at minute 4, a
  // call at minute 10 clears four streams and sets the next expiry to minute 12.
  while (now >= head_expires_) {
    streams_[head_].Reset();
    head_ = (head_ + 1) % streams_.size();
    head_expires_ += stream_duration_;
  }
}

// Passes on the error of the constructor, which is how registration learns of bad settings.
std::vector<Desc> Summary::Describe() const {
  return {MakeDesc(Opts{opts_.name, opts_.help}, MetricType::kSummary, err_)};
}

void Summary::Collect(std::vector<MetricFamily>& out) const {
  Metric m;
  Write(m);
  out.push_back(
      SingleSeriesFamily(Opts{opts_.name, opts_.help}, MetricType::kSummary, std::move(m)));
}

void Summary::Write(Metric& m) const {
  Time now = opts_.clock->Now();
  SummaryValue s;
  std::lock_guard lock(mu_);
  RotateIfDue(now);
  // Without this, the count would include observations that the quantiles do not yet reflect.
  Flush();
  s.sample_count = count_;
  s.sample_sum = sum_;
  const QuantileStream& head = streams_[head_];
  for (const auto& [q, eps] : opts_.objectives) s.quantiles.push_back(Quantile{q, head.Query(q)});
  m.summary = std::move(s);
}

}  // namespace peldor::base::metrics
