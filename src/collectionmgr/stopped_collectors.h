// The collectors a type collector has stopped but whose tasks may still be finishing a call to
// their provider. They are kept until their task has ended, so that the listener never waits
// for a provider call; whatever is left is waited for when the type collector goes with the
// manager. Not safe from several threads: its type collector's lock guards it.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "collectionmgr/collector_types.h"

namespace peldor::collectionmgr {

class stoppedCollectors {
 public:
  // Takes a collector that has been told to stop.
  void add(std::shared_ptr<collectorInterface> collector) {
    dropEnded();
    collectors_.push_back(std::move(collector));
  }
  // Drops, and so joins, the collectors whose task has ended.
  void dropEnded() {
    std::erase_if(collectors_, [](const auto& c) { return c->taskEnded(); });
  }

 private:
  std::vector<std::shared_ptr<collectorInterface>> collectors_;
};

}  // namespace peldor::collectionmgr
