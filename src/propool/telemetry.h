// What the pool counts: objects made and discarded (counters), and how many calls of each
// usage category hold an object now. The gauges of the registry read the pool started last
// (publishGauges). Safe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "introspect/telemetry.h"
#include "propool/usage/usage.h"

namespace peldor::propool {

class telemetry {
 public:
  // `checkedInValSupplier` gives the number of stored objects.
  explicit telemetry(std::function<int64_t()> checkedInValSupplier);

  void addFabricated() { fabricated_->Inc(1); }
  void addProxyDroppedDueToError() { proxyDroppedDueToError_->Inc(1); }

  void addUsage(usage::ProviderProxyUsage u, int64_t delta) {
    usageValues_[usage::CategoryOf(u)].value.fetch_add(delta, std::memory_order_relaxed);
  }
  int64_t usageValue(std::size_t category) const {
    return usageValues_[category].value.load(std::memory_order_relaxed);
  }
  // The calls holding an object now, all categories.
  int64_t inUse() const;
  int64_t checkedIn() const { return checkedInValSupplier_(); }

 private:
  // Apart on their own cache lines: each category's callers move only their own.
  struct alignas(64) paddedCount {
    std::atomic<int64_t> value{0};
  };

  const std::shared_ptr<introspect::Counter> fabricated_;
  const std::shared_ptr<introspect::Counter> proxyDroppedDueToError_;
  std::array<paddedCount, usage::kCategories> usageValues_;
  const std::function<int64_t()> checkedInValSupplier_;
};

// Points the eight gauges at `tele` from now on; the gauges read 0 once it is gone.
void publishGauges(std::weak_ptr<const telemetry> tele);

}  // namespace peldor::propool
