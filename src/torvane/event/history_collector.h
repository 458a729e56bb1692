// Reading the server's event history: an event history collector made by the event manager
// (manager.h), read page by page forward or backward, or by its latest page. Events arrive as
// their concrete records (types/event.h), in the order the server delivered them; an event of a
// type this client does not know is skipped, never handed over empty. Every failure of a
// request is returned unchanged; nothing is retried here.
//
// The reading position belongs to the server's collector; one thread reads a collector at a
// time.
#pragma once

#include <cstdint>
#include <vector>

#include "torvane/dal25/types/event.h"
#include "torvane/object/history_collector.h"

namespace peldor::torvane::event {

namespace types = dal25::types;

class HistoryCollector {
 public:
  HistoryCollector() = default;
  explicit HistoryCollector(object::HistoryCollector c) : HistoryCollector_(std::move(c)) {}

  const types::ManagedObjectReference& Reference() const { return HistoryCollector_.Reference(); }
  base::Error Destroy(const base::Context& ctx) const { return HistoryCollector_.Destroy(ctx); }
  template <class T>
  base::Error Properties(const base::Context& ctx, const types::ManagedObjectReference& obj,
                         const std::vector<std::string>& paths, T* dst) const {
    return HistoryCollector_.Properties(ctx, obj, paths, dst);
  }

  // The collector's "latestPage" property.
  base::Result<std::vector<types::BaseEvent>> LatestPage(const base::Context& ctx) const;
  // Up to `maxCount` events after the collector's position (the count is the server's to keep).
  base::Result<std::vector<types::BaseEvent>> ReadNextEvents(const base::Context& ctx,
                                                             std::int32_t maxCount) const;
  // Up to `maxCount` events before the collector's position.
  base::Result<std::vector<types::BaseEvent>> ReadPreviousEvents(const base::Context& ctx,
                                                                 std::int32_t maxCount) const;

  // The object wrapper (a member cannot share its class's name, hence the underscore).
  object::HistoryCollector HistoryCollector_;
};

}  // namespace peldor::torvane::event
