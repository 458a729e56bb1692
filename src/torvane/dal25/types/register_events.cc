// The events, their arguments and the event filter.
#include "torvane/dal25/types/event.h"
#include "torvane/dal25/types/register.h"

// The same list is expanded again in AddEventTypes to register what is built here.
PELDOR_DAL25_EVENT_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

// The comma leads, so each plain event appends itself after Event: entries A and B give "Event , A
// , B". An empty list leaves no stray comma.
#define PELDOR_DAL25_EVENT_TYPE(Name) , Name

void AddEventTypes() {
  PELDOR_DAL25_EVENT_RECORDS(PELDOR_DAL25_REGISTER)
  AddFamily<BaseEvent, Event PELDOR_DAL25_PLAIN_EVENTS(PELDOR_DAL25_EVENT_TYPE), VmMigratedEvent,
            QuorvVmMigratedEvent, DvsHostJoinedEvent, DvsHostLeftEvent>();
}

}  // namespace peldor::torvane::dal25::types::registry
