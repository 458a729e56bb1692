// Samplers decide, once per trace at its root span, whether the trace is recorded and reported.
// The decision travels with the span context to every child and to peers. Samplers are
// immutable and safe from any thread.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/trace/span_context.h"
#include "base/trace/tag.h"

namespace peldor::base::trace {

struct SamplingDecision {
  bool sample = false;
  // Tags the root span carries to tell how it was sampled ("sampler.type", "sampler.param").
  std::vector<Tag> tags;
};

class Sampler {
 public:
  virtual ~Sampler() = default;
  virtual SamplingDecision IsSampled(const TraceID& id, std::string_view operation) const = 0;
};

// Samples every trace (or none).
std::shared_ptr<Sampler> NewConstSampler(bool sample);
// Samples a trace with probability `rate` (clamped to [0, 1]), decided from the trace id so that
// every process that sees the id with the same rate decides alike.
std::shared_ptr<Sampler> NewProbabilisticSampler(double rate);

// The sampling of a tracer configured without a sampler: one trace in a thousand, which keeps
// the cost negligible where nobody asked for traces.
inline constexpr double kDefaultSamplingRate = 0.001;
std::shared_ptr<Sampler> NewDefaultSampler();

}  // namespace peldor::base::trace
