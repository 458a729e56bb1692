/*
 * Calls each sampler factory and looks at what IsSampled returns. The const and probabilistic
 * samplers are held to their exact tags and tag order, the default one only to how seldom it
 * samples. No tracer takes part: the ids are built by hand, so every run sees the same ones.
 */
#include "base/trace/sampler.h"

#include <gtest/gtest.h>

namespace peldor::base::trace {
namespace {

TEST(SamplerTest, ConstSampler) {
  for (bool sample : {true, false}) {
    SamplingDecision d = NewConstSampler(sample)->IsSampled(TraceID{0, 42}, "op");
    EXPECT_EQ(d.sample, sample);
    EXPECT_EQ(d.tags, (std::vector<Tag>{{"sampler.type", std::string("const")},
                                        {"sampler.param", sample}}));
  }
}

TEST(SamplerTest, ProbabilisticSamplerDecidesByTraceId) {
  const uint64_t half = 0x4000000000000000ULL;  // 2^62: half of the 63-bit range
  // The ids lie 1000 to either side of the halfway point, so the exact boundary is left open.
  // Rates 2 and -1 must act as 1 and 0.
  struct Case {
    double rate;
    uint64_t low;
    bool want;
  } cases[] = {
      {0.5, half - 1000, true},
      {0.5, half + 1000, false},
      {0.5, (1ULL << 63) | (half - 1000), true},  // the top bit does not count
      {0, 0, false},
      {0, 1, false},
      {1, 0xffffffffffffffffULL, true},
      {2, 0xffffffffffffffffULL, true},
      {-1, 1, false},
  };
  for (const Case& c : cases) {
    SamplingDecision d = NewProbabilisticSampler(c.rate)->IsSampled(TraceID{0, c.low}, "op");
    EXPECT_EQ(d.sample, c.want) << c.rate << " " << c.low;
  }
  SamplingDecision d = NewProbabilisticSampler(0.5)->IsSampled(TraceID{0, 1}, "op");
  EXPECT_EQ(d.tags, (std::vector<Tag>{{"sampler.type", std::string("probabilistic")},
                                      {"sampler.param", 0.5}}));
}

TEST(SamplerTest, DefaultSamplerIsRare) {
  auto s = NewDefaultSampler();
  int sampled = 0;
  // The multiplier scatters the ids over 64 bits. Plain 1 to 1000 would all be low values, which
  // sampling favours, and would all be sampled.
  for (uint64_t i = 1; i <= 1000; ++i) {
    sampled += s->IsSampled(TraceID{0, i * 0x9e3779b97f4a7c15ULL}, "op").sample ? 1 : 0;
  }
  EXPECT_LT(sampled, 20);
}

}  // namespace
}  // namespace peldor::base::trace
