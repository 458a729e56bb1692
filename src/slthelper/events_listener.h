// The listener of an entity tracker: the server-side collectors of one pass (a private property
// collector, an event history collector restricted to the tracker's event type names and
// beginning now, and a filter on the history collector's "latestPage"), the long wait for a
// change of that page, and the reading of the new events page after page. Waits and reads are
// retried as the tracker's rules say; a pass ends with the error that exhausts them.
//
// Threads: a listener belongs to its tracker's task; only that task calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/dal_client.h"
#include "slthelper/tracker_settings.h"
#include "slthelper/tracker_telemetry.h"
#include "torvane/dal25/types/event.h"
#include "torvane/dal25/types/property_collector.h"
#include "torvane/event/history_collector.h"
#include "torvane/property/collector.h"

namespace peldor::slthelper {

// Receives one page of new server events.
using eventsCallback = std::function<void(std::vector<torvane::dal25::types::BaseEvent>)>;

class eventsListener {
 public:
  virtual ~eventsListener() = default;
  // Makes the pass's collectors and filter for the events named `eventTypes`.
  virtual base::Error create(const base::Context& ctx,
                             const std::vector<std::string>& eventTypes) = 0;
  // Destroys whatever collectors exist, on fresh contexts; failures are only logged.
  virtual void destroy() = 0;
  // Waits for changes and hands every page of new events to `callback` until `ctx` ends
  // (no error) or the waiting or reading fails for good.
  virtual base::Error waitForEventsLoop(const base::Context& ctx, std::int32_t readNextPageSize,
                                        const eventsCallback& callback) = 0;
};

class sltEventsListener final : public eventsListener {
 public:
  sltEventsListener(std::shared_ptr<dalClient> client, std::shared_ptr<telemetry> tele,
                    trackerSettings settings)
      : client_(std::move(client)), tele_(std::move(tele)), settings_(settings) {}

  base::Error create(const base::Context& ctx, const std::vector<std::string>& eventTypes) override;
  void destroy() override;
  base::Error waitForEventsLoop(const base::Context& ctx, std::int32_t readNextPageSize,
                                const eventsCallback& callback) override;

 private:
  base::Error getPropertyCollector(const base::Context& ctx);
  base::Error getEventsHistoryCollector(const base::Context& ctx,
                                        const std::vector<std::string>& eventTypes);
  base::Error installFilters(const base::Context& ctx);
  // The next update set after `version`; none (and no error) when `ctx` ended while waiting.
  base::Result<std::optional<torvane::dal25::types::UpdateSet>> executeWaitForEvents(
      const base::Context& ctx, const std::string& version);
  base::Error executeReadNextEvents(const base::Context& ctx, std::int32_t readNextPageSize,
                                    const eventsCallback& callback);

  const std::shared_ptr<dalClient> client_;
  const std::shared_ptr<telemetry> tele_;
  const trackerSettings settings_;
  std::optional<torvane::property::Collector> propCollector_;
  std::optional<torvane::event::HistoryCollector> eventHistCollector_;
};

// The filter of a pass: "latestPage" of the history collector `collector`.
torvane::dal25::types::CreateFilter createPropertyFilterSpec(
    const torvane::dal25::types::ManagedObjectReference& collector);

// Whether `ctx` has already ended; never waits.
bool isContextCanceled(const base::Context& ctx);

}  // namespace peldor::slthelper
