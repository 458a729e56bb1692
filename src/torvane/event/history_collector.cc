/*
 * Fetches events through the wrapped object collector, by a property read or by a read request,
 * and passes each page through Known before handing it back. Entries are dropped after the server
 * has counted them, so a page may be shorter than `maxCount`: 10 delivered with 2 unknown gives 8.
 * A short or empty page alone therefore does not prove that the history has ended.
 */
#include "torvane/event/history_collector.h"

#include <algorithm>

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/collectors.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::event {
namespace {

// The decoder leaves an empty entry for an event of a type it does not know.
std::vector<types::BaseEvent> Known(std::vector<types::BaseEvent> events) {
  // Erasing keeps the remaining events in their delivered order.
  std::erase_if(events, [](const types::BaseEvent& e) { return e.IsNil(); });
  return events;
}

}  // namespace

base::Result<std::vector<types::BaseEvent>> HistoryCollector::LatestPage(
    const base::Context& ctx) const {
  dal25::mo::EventHistoryCollector page;
  if (base::Error err = Properties(ctx, Reference(), {"latestPage"}, &page)) return {{}, err};
  return {Known(std::move(page.LatestPage)), {}};
}

base::Result<std::vector<types::BaseEvent>> HistoryCollector::ReadNextEvents(
    const base::Context& ctx, std::int32_t maxCount) const {
  auto [res, err] =
      dal25::methods::ReadNextEvents(ctx, *HistoryCollector_.Client(), {Reference(), maxCount});
  if (err) return {{}, err};
  // An absent response counts as no events, not as a failure.
  if (res == nullptr) return {{}, {}};
  return {Known(std::move(res->Returnval)), {}};
}

base::Result<std::vector<types::BaseEvent>> HistoryCollector::ReadPreviousEvents(
    const base::Context& ctx, std::int32_t maxCount) const {
  auto [res, err] =
      dal25::methods::ReadPreviousEvents(ctx, *HistoryCollector_.Client(), {Reference(), maxCount});
  if (err) return {{}, err};
  if (res == nullptr) return {{}, {}};
  return {Known(std::move(res->Returnval)), {}};
}

}  // namespace peldor::torvane::event
