// Who borrows a provider object from the pool. Callers name their category when they ask the
// pool for a proxy; the pool counts the calls of each category that hold an object now and the
// two-lanes admission policy always admits SamplingManager, so the one-second sampling of
// queries is never refused. Plain constants, safe everywhere.
#pragma once

#include <cstddef>

namespace peldor::propool::usage {

// An integer: callers outside the named categories pass NotCategorized (5), and any value
// outside 0 to 4 is counted as NotCategorized.
enum ProviderProxyUsage : int {
  Generic = 0,
  ProviderManager = 1,
  CounterRefresher = 2,
  QueryController = 3,
  SamplingManager = 4,
  NotCategorized = 5,
};

// The number of categories the pool counts apart.
inline constexpr std::size_t kCategories = 6;

// The category `u` is counted under, 0 to 5.
constexpr std::size_t CategoryOf(ProviderProxyUsage u) {
  return u >= Generic && u < NotCategorized ? static_cast<std::size_t>(u)
                                            : static_cast<std::size_t>(NotCategorized);
}

}  // namespace peldor::propool::usage
