// Inventory changes, produced by the trackers and consumed by the provider and resource
// managers.
#pragma once

#include <optional>

#include "pcommon/rsrc_id.h"

namespace peldor::pcommon {

enum TrackerEventType : int {
  // A host connected, joined or came back from maintenance or standby; a member joined.
  TEventAvailable = 0,
  // Disconnected, connection lost, entering maintenance or standby.
  TEventTempUnavailable = 1,
  // Removed, left.
  TEventUnavailable = 2,
  // An attribute changed: address changed, virtual machine moved.
  TEventAttributeUpdate = 3,
};

struct TrackerEvent {
  TrackerEventType EventID = TEventAvailable;
  // The changed object.
  RsrcId ObjectID;
  bool IsProvider = false;
  // The provider, or the old and new provider of a move.
  std::optional<RsrcId> ProviderID;
  std::optional<RsrcId> ProviderID2;
};

TrackerEvent NewTrackerEvent(TrackerEventType event_id, RsrcId object_id, bool is_provider,
                             std::optional<RsrcId> provider_id, std::optional<RsrcId> provider_id2);

}  // namespace peldor::pcommon
