// For tests: an entity tracker whose channel of event batches the test feeds, and which records
// whether its filter was switched on.
#pragma once

#include <atomic>

#include "base/sync/chan.h"
#include "slthelper/entity_tracker.h"

namespace peldor::inventorytest {

class FedTracker final : public slthelper::EntityTracker {
 public:
  base::Chan<slthelper::trackerEventBatch> ClaimEventsChannel() override { return ch; }
  void SetFilter(bool on) override { filter = on; }

  base::Chan<slthelper::trackerEventBatch> ch{100};
  std::atomic<bool> filter = false;
};

}  // namespace peldor::inventorytest
