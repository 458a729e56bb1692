/*
 * Decides whether a trace is sampled, either by a fixed answer or by comparing its id with a
 * threshold. Both samplers are immutable and attach their type and parameter to the decision as
 * tags.
 */
#include "base/trace/sampler.h"

#include <algorithm>

namespace peldor::base::trace {
namespace {

constexpr uint64_t kMaxRandom = 0x7fffffffffffffffULL;

class ConstSampler final : public Sampler {
 public:
  explicit ConstSampler(bool sample) : sample_(sample) {}
  SamplingDecision IsSampled(const TraceID&, std::string_view) const override {
    return {sample_, {{"sampler.type", std::string("const")}, {"sampler.param", sample_}}};
  }

 private:
  bool sample_;
};

class ProbabilisticSampler final : public Sampler {
 public:
  // A rate of 0.25 gives a boundary near 2^61, a quarter of the range; a rate of 0 gives 0, which
  // no id is below.
  explicit ProbabilisticSampler(double rate)
      : rate_(std::clamp(rate, 0.0, 1.0)),
        boundary_(static_cast<uint64_t>(static_cast<long double>(kMaxRandom) * rate_)) {}
  SamplingDecision IsSampled(const TraceID& id, std::string_view) const override {
    // The low 63 bits of a random id are uniform: compare them with rate * 2^63.
    bool sample = rate_ >= 1.0 || (id.low & kMaxRandom) < boundary_;
    return {sample, {{"sampler.type", std::string("probabilistic")}, {"sampler.param", rate_}}};
  }

 private:
  double rate_;
  uint64_t boundary_;
};

}  // namespace

std::shared_ptr<Sampler> NewConstSampler(bool sample) {
  return std::make_shared<ConstSampler>(sample);
}

std::shared_ptr<Sampler> NewProbabilisticSampler(double rate) {
  return std::make_shared<ProbabilisticSampler>(rate);
}

std::shared_ptr<Sampler> NewDefaultSampler() {
  return NewProbabilisticSampler(kDefaultSamplingRate);
}

}  // namespace peldor::base::trace
