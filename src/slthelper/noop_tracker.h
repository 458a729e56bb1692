// The tracker that stands in where there is no event history (the fixed inventory): it never
// delivers anything. It has no state, so it may be claimed any number of times from any thread.
#pragma once

#include "slthelper/entity_tracker.h"

namespace peldor::slthelper {

class noopTracker final : public EntityTracker {
 public:
  // A new queue without capacity on every call, which nothing sends on or closes: a consumer
  // waiting on it waits until its own context ends.
  base::Chan<trackerEventBatch> ClaimEventsChannel() override {
    return base::Chan<trackerEventBatch>(0);
  }
  void SetFilter(bool) override {}
};

}  // namespace peldor::slthelper
