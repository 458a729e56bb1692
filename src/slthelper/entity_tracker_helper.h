// The three kinds of entity tracker: the server events each follows, mapped to the kind of
// change they mean, and how each event becomes a tracker event. Every id made here has the scheme
// "moid" and the id value of a managed-object reference inside the event.
//
// Threads: the maps are built once and only read afterwards; helpers hold no mutable state.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "pcommon/rsrc_type.h"
#include "pcommon/tracker_event.h"
#include "slthelper/tracker_helper.h"
#include "torvane/dal25/types/event.h"

namespace peldor::slthelper {

using trackerEventsMap = std::map<std::string, pcommon::TrackerEventType, std::less<>>;

// Server event type name to the change it means, per kind.
const trackerEventsMap& hostEventsMap();
const trackerEventsMap& vmEventsMap();
const trackerEventsMap& dvsEventsMap();

// One kind's conversion of an event it follows, given the change its type name maps to.
using constructTrackerEventFunc = std::function<base::Result<pcommon::TrackerEvent>(
    const torvane::dal25::types::BaseEvent& event, pcommon::TrackerEventType type)>;

class entityTrackerHelper final : public trackerHelper {
 public:
  entityTrackerHelper(pcommon::RsrcType entityType, trackerConfig trackerCfg,
                      const trackerEventsMap& eventsMap,
                      constructTrackerEventFunc constructTrackerEvent)
      : entityType_(std::move(entityType)),
        trackerCfg_(trackerCfg),
        eventsMap_(eventsMap),
        constructTrackerEvent_(std::move(constructTrackerEvent)) {}

  // "Invalid SLT event received: <type name>" for an event the kind does not follow.
  base::Result<pcommon::TrackerEvent> convertToTrackerEvent(
      const torvane::dal25::types::BaseEvent& event) const override;
  trackerConfig getConfiguration() const override { return trackerCfg_; }
  pcommon::RsrcType getEntityType() const override { return entityType_; }
  std::vector<std::string> getEventsList() const override;

 private:
  const pcommon::RsrcType entityType_;
  const trackerConfig trackerCfg_;
  const trackerEventsMap& eventsMap_;
  const constructTrackerEventFunc constructTrackerEvent_;
};

// The name of the event's record type ("VmMigratedEvent"), or "" for an empty holder.
std::string eventTypeName(const torvane::dal25::types::BaseEvent& event);

// The host, virtual-machine and switch conversions. An event without an argument its conversion
// reads (an absent argument or one naming no object) fails.
base::Result<pcommon::TrackerEvent> constructHostTrackerEvent(
    const torvane::dal25::types::BaseEvent& event, pcommon::TrackerEventType type);
base::Result<pcommon::TrackerEvent> constructVmTrackerEvent(
    const torvane::dal25::types::BaseEvent& event, pcommon::TrackerEventType type);
// A move of a virtual machine: from its source host to its host.
base::Result<pcommon::TrackerEvent> handleAttributeUpdateTrackerEvent(
    const torvane::dal25::types::BaseEvent& event, pcommon::TrackerEventType type);
// Decided by the record type; another type logs and fails with "Unsupported TrackerEvent
// received".
base::Result<pcommon::TrackerEvent> constructDvsTrackerEvent(
    const torvane::dal25::types::BaseEvent& event, pcommon::TrackerEventType type);

std::shared_ptr<trackerHelper> newHostTrackerHelper();
std::shared_ptr<trackerHelper> newVmTrackerHelper();
std::shared_ptr<trackerHelper> newDvsTrackerHelper();

}  // namespace peldor::slthelper
