// The server's event manager: it makes event history collectors (history_collector.h).
#pragma once

#include <memory>

#include "torvane/dal25/types/event.h"
#include "torvane/event/history_collector.h"
#include "torvane/object/common.h"

namespace peldor::torvane::event {

class Manager {
 public:
  explicit Manager(object::Common common) : Common(std::move(common)) {}

  // A collector of the events `filter` selects (its unset members are not sent).
  base::Result<HistoryCollector> CreateCollectorForEvents(const base::Context& ctx,
                                                          types::EventFilterSpec filter) const;

  object::Common Common;
};

// The event manager of the client's service content. Sends nothing.
Manager NewManager(std::shared_ptr<dal25::Client> c);

}  // namespace peldor::torvane::event
