// What one kind of entity tracker (hosts, virtual machines, switches) gives the tracker
// machinery: its entity type, the server event type names it follows, its queue and page sizes,
// and the conversion of one server event into a tracker event.
//
// Threads: a helper is read by its tracker's task only; the implementations hold no mutable
// state, so sharing one is harmless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "pcommon/rsrc_type.h"
#include "pcommon/tracker_event.h"
#include "torvane/dal25/types/event.h"

namespace peldor::slthelper {

struct trackerConfig {
  // Capacity of the tracker's queue, in batches.
  int channelSize = 100;
  // The most events one ReadNextEvents asks for.
  std::int32_t readNextPageSize = 1000;
};

class trackerHelper {
 public:
  virtual ~trackerHelper() = default;
  // A failure leaves the event out of its batch; it never ends the tracker.
  virtual base::Result<pcommon::TrackerEvent> convertToTrackerEvent(
      const torvane::dal25::types::BaseEvent& event) const = 0;
  virtual trackerConfig getConfiguration() const = 0;
  virtual pcommon::RsrcType getEntityType() const = 0;
  // The server event type names the tracker's history collector is restricted to, in no fixed
  // order.
  virtual std::vector<std::string> getEventsList() const = 0;
};

}  // namespace peldor::slthelper
