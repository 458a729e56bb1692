// The pool's admission policies: asked before every borrow whether the call may go on. Both
// are safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "propool/propool.h"
#include "propool/usage/usage.h"

namespace peldor::propool {

class policyOfficer {
 public:
  virtual ~policyOfficer() = default;
  virtual bool isAllowed(usage::ProviderProxyUsage u) = 0;
};

// The policy that `policy` names. `resourcesInUse` gives the load and `maxResourceSupplier` the
// limit of the two-lanes policy, which calls them at every decision (unless the usage is
// SamplingManager); a supplier's exception leaves isAllowed.
std::unique_ptr<policyOfficer> newPolicyOfficer(const PolicyType& policy,
                                                std::function<int64_t()> resourcesInUse,
                                                std::function<uint64_t()> maxResourceSupplier);

}  // namespace peldor::propool
