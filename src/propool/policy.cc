#include "propool/policy.h"

#include <mutex>
#include <random>
#include <utility>

namespace peldor::propool {
namespace {

// Admits every call of the sampling manager, and the others while the load stays under 90 % of
// the limit; above that the chance of admission falls linearly to 0 at the limit.
class twoLanesPolicy final : public policyOfficer {
 public:
  twoLanesPolicy(std::function<int64_t()> resourcesInUse,
                 std::function<uint64_t()> maxResourceSupplier)
      : resourcesInUse_(std::move(resourcesInUse)),
        maxResourceSupplier_(std::move(maxResourceSupplier)) {}

  bool isAllowed(usage::ProviderProxyUsage u) override {
    if (u == usage::SamplingManager) return true;
    const auto limit = static_cast<double>(maxResourceSupplier_());
    const auto load = static_cast<double>(resourcesInUse_());
    const double threshold = thresholdFraction * limit;
    if (load - threshold <= 0) return true;
    const double p = (load - threshold) / (limit - threshold);
    std::lock_guard lock(rndMux_);
    return uniform_(rnd_) >= p;
  }

 private:
  static constexpr double thresholdFraction = 0.9;

  const std::function<int64_t()> resourcesInUse_;
  const std::function<uint64_t()> maxResourceSupplier_;
  std::mutex rndMux_;
  // A fixed seed: the same loads give the same decisions from one run to the next.
  std::mt19937_64 rnd_{13};
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

class freeForAllPolicy final : public policyOfficer {
 public:
  bool isAllowed(usage::ProviderProxyUsage) override { return true; }
};

}  // namespace

std::unique_ptr<policyOfficer> newPolicyOfficer(const PolicyType& policy,
                                                std::function<int64_t()> resourcesInUse,
                                                std::function<uint64_t()> maxResourceSupplier) {
  if (policy == TwoLanesPolicy) {
    return std::make_unique<twoLanesPolicy>(std::move(resourcesInUse),
                                            std::move(maxResourceSupplier));
  }
  return std::make_unique<freeForAllPolicy>();
}

}  // namespace peldor::propool
