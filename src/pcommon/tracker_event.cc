/*
 * Builds an event positionally, so the arguments must follow the field order of TrackerEvent; the
 * ids are taken by value and moved in.
 */
#include "pcommon/tracker_event.h"

#include <utility>

namespace peldor::pcommon {

TrackerEvent NewTrackerEvent(TrackerEventType event_id, RsrcId object_id, bool is_provider,
                             std::optional<RsrcId> provider_id,
                             std::optional<RsrcId> provider_id2) {
  return TrackerEvent{event_id, std::move(object_id), is_provider, std::move(provider_id),
                      std::move(provider_id2)};
}

}  // namespace peldor::pcommon
