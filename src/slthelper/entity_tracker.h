// The consumer's side of an entity tracker: the bounded queue on which the tracker hands over its
// batches of tracker events, and the filter that lets them flow. A tracker has exactly one
// consumer; the tracker closes the queue when it ends.
//
// Threads: every operation is safe from any thread.
#pragma once

#include <vector>

#include "base/sync/chan.h"
#include "pcommon/tracker_event.h"

namespace peldor::slthelper {

// One page of the server's events, converted.
using trackerEventBatch = std::vector<pcommon::TrackerEvent>;

class EntityTracker {
 public:
  virtual ~EntityTracker() = default;
  // The queue the tracker's batches arrive on; to be received from only.
  virtual base::Chan<trackerEventBatch> ClaimEventsChannel() = 0;
  // While false, the events the tracker reads are discarded; true lets them flow.
  virtual void SetFilter(bool filter) = 0;
};

}  // namespace peldor::slthelper
