/*
 * Follows new server events for one tracker pass by watching an event history collector through a
 * property collector. create() makes the two collectors and the filter that joins them, and must
 * succeed before waitForEventsLoop(), which uses both unchecked. The loop waits for a change,
 * keeps the update's version for the next wait, then drains the new events page by page into the
 * callback. Waits and reads each have their own retry budget, and running out of it ends the loop
 * with an error, while a tracker context found ended at a check ends it without one. destroy()
 * handles whichever collectors exist, so it also cleans up after a create() that stopped half-way.
 */
#include "slthelper/events_listener.h"

#include "base/gofmt/rfc3339.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "slthelper/logger.h"
#include "torvane/event/manager.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;

// A wrapped error: `prefix` followed by the error's text.
base::Error prefixed(std::string_view prefix, const base::Error& err) {
  return base::Error::New(std::string(prefix) + err.Text());
}

}  // namespace

bool isContextCanceled(const base::Context& ctx) { return static_cast<bool>(ctx.Err()); }

types::CreateFilter createPropertyFilterSpec(const types::ManagedObjectReference& collector) {
  types::CreateFilter req;
  // The filter covers one property of one object: the collector itself is the object, with no
  // selection set leading on to others.
  req.Spec.PropSet.push_back({collector.Type, false, {"latestPage"}});
  req.Spec.ObjectSet.push_back({collector, false, {}});
  req.PartialUpdates = false;
  return req;
}

base::Error sltEventsListener::create(const base::Context& ctx,
                                      const std::vector<std::string>& eventTypes) {
  // The order matters: the filter is created on the property collector and refers to the history
  // collector. A failure returns at once and leaves what was already made in place for destroy().
  if (base::Error err = getPropertyCollector(ctx)) return err;
  if (base::Error err = getEventsHistoryCollector(ctx, eventTypes)) return err;
  return installFilters(ctx);
}

base::Error sltEventsListener::getPropertyCollector(const base::Context& ctx) {
  auto [call, cancel] = base::WithTimeout(ctx, settings_.createTimeout, *settings_.clock);
  auto [collector, err] =
      torvane::property::DefaultCollector(client_->Client->Client_).Create(call);
  cancel();
  if (err) {
    // The empty optional tells destroy() that there is nothing to cancel or destroy.
    propCollector_.reset();
    return prefixed("Error while creating PropertyCollector: ", err);
  }
  propCollector_ = std::move(collector);
  Loggers().Logger().Debug("Created PropertyCollector.");
  return {};
}

base::Error sltEventsListener::getEventsHistoryCollector(
    const base::Context& ctx, const std::vector<std::string>& eventTypes) {
  types::EventFilterSpec filter;
  filter.EventTypeId = eventTypes;
  // The range begins at the settings clock's present time, in UTC, and has no end, so events from
  // before the pass are not asked for.
  filter.Time = types::EventFilterSpecByTime{
      torvane::dal25::xml::DateTime{base::gofmt::InUTC(settings_.clock->Now())}, std::nullopt};
  auto [call, cancel] = base::WithTimeout(ctx, settings_.createTimeout, *settings_.clock);
  auto [collector, err] = torvane::event::NewManager(client_->Client->Client_)
                              .CreateCollectorForEvents(call, std::move(filter));
  cancel();
  if (err) {
    eventHistCollector_.reset();
    return prefixed("Error while creating EventHistoryCollector: ", err);
  }
  eventHistCollector_ = std::move(collector);
  Loggers().Logger().Debug("Created EventHistoryCollector.");
  return {};
}

base::Error sltEventsListener::installFilters(const base::Context& ctx) {
  auto [call, cancel] = base::WithTimeout(ctx, settings_.createTimeout, *settings_.clock);
  // Both optionals are dereferenced here without a check; create() guarantees them by stopping at
  // the first step that fails.
  base::Error err = propCollector_->CreateFilter(
      call, createPropertyFilterSpec(eventHistCollector_->Reference()));
  cancel();
  if (err) return prefixed("Error while creating PropertyCollector Listener: ", err);
  Loggers().Logger().Debug("Created PropertyCollector Listener.");
  return {};
}

void sltEventsListener::destroy() {
  const base::Context background = base::Context::Background();
  if (propCollector_) {
    auto [wait, cancelWait] =
        base::WithTimeout(background, settings_.readTimeout, *settings_.clock);
    // The pending wait is cancelled before its collector is destroyed, and a failed cancel does
    // not keep the collector from being destroyed.
    if (base::Error err = propCollector_->CancelWaitForUpdates(wait)) {
      Loggers().Logger().Error("Error cancelling WaitForUpdates ", plogger::Err(err));
    } else {
      Loggers().Logger().Debug("CancelWaitForUpdates() succeeded");
    }
    cancelWait();
    auto [call, cancel] = base::WithTimeout(background, settings_.createTimeout, *settings_.clock);
    if (base::Error err = propCollector_->Destroy(call)) {
      Loggers().Logger().Error("Error destroying PropertyCollector ", plogger::Err(err));
    } else {
      Loggers().Logger().Debug("propCollector.Destroy() succeeded");
    }
    cancel();
    // Reset even when Destroy failed, so a repeated destroy() makes no further calls for this
    // collector.
    propCollector_.reset();
  }
  if (eventHistCollector_) {
    auto [call, cancel] = base::WithTimeout(background, settings_.createTimeout, *settings_.clock);
    if (base::Error err = eventHistCollector_->Destroy(call)) {
      Loggers().Logger().Error("Error destorying EventHistoryCollector ", plogger::Err(err));
    } else {
      Loggers().Logger().Debug("eventHistCollector.HistoryCollector.Destroy() succeeded");
    }
    cancel();
    eventHistCollector_.reset();
  }
}

base::Error sltEventsListener::waitForEventsLoop(const base::Context& ctx,
                                                 std::int32_t readNextPageSize,
                                                 const eventsCallback& callback) {
  std::string version;
  while (!isContextCanceled(ctx)) {
    auto [update, err] = executeWaitForEvents(ctx, version);
    if (err) return err;
    // No update and no error leaves the version as it was, and the loop condition decides whether
    // to wait again.
    if (!update) continue;
    version = update->Version;
    if (base::Error read_err = executeReadNextEvents(ctx, readNextPageSize, callback)) {
      return read_err;
    }
  }
  return {};
}

base::Result<std::optional<types::UpdateSet>> sltEventsListener::executeWaitForEvents(
    const base::Context& ctx, const std::string& version) {
  // The budget goes 3, 2, 1, 0, so the fourth counted failure within one call returns the error.
  // The first try runs without delay, and each counted failure sets waitRetryDelay for the tries
  // after it.
  int budget = 3;
  base::Duration delay{0};
  for (;;) {
    if (isContextCanceled(ctx) || !base::Sleep(ctx, delay, *settings_.clock)) {
      return {std::nullopt, {}};
    }
    Loggers().Logger().Debug("Calling WaitForUpdates");
    auto [wait, cancel] =
        base::WithTimeout(ctx, settings_.pcWaitForUpdatesTimeout, *settings_.clock);
    tele_->waitForUpdatesInc();
    auto [update, err] = propCollector_->WaitForUpdates(wait, version);
    // This must be read before cancel(), since cancelling ends the context itself and every
    // failure would then look like a timeout or a stop.
    base::Error ended = wait.Err();
    cancel();
    if (!err) return {std::move(update), {}};
    tele_->waitForUpdatesErrorInc();
    if (ended) {
      // The wait's own time limit ran out while the tracker is still running, which gets a
      // warning; a stop of the tracker does not.
      if (ended == base::DeadlineExceeded && !isContextCanceled(ctx)) {
        Loggers().Logger().Warn(
            "WaitForUpdates's request.Context timed out, which might be due to increase in "
            "default timeout of WaitForUpdatesEx at the harnel side");
      }
      tele_->waitForUpdatesCtxCanceledInc();
      // On the tracker's context: at a clean stop this cancel fails at once and is logged, and
      // the clean-up (destroy) cancels the wait on a context of its own.
      auto [call, cancelCall] = base::WithTimeout(ctx, settings_.readTimeout, *settings_.clock);
      base::Error cancel_err = propCollector_->CancelWaitForUpdates(call);
      cancelCall();
      // Once the server-side wait is cancelled, the next try costs nothing from the budget. A
      // failed cancel falls through and is counted like any other failure.
      if (!cancel_err) continue;
      Loggers().Logger().Error("Error executing CancelWFU: " + cancel_err.Text());
    }
    Loggers().Logger().Error("Error while executing WaitForUpdates: " + err.Text());
    if (budget == 0)
      return {std::nullopt, base::Error::New("Exhausted the max number of WaitForUpdate retries")};
    --budget;
    delay = settings_.waitRetryDelay;
  }
}

base::Error sltEventsListener::executeReadNextEvents(const base::Context& ctx,
                                                     std::int32_t readNextPageSize,
                                                     const eventsCallback& callback) {
  for (;;) {
    // The budget starts anew for each page. It goes 2, 1, 0, so the third counted failure on the
    // same page ends the reading with an error.
    int budget = 2;
    base::Duration delay{0};
    std::vector<types::BaseEvent> page;
    for (;;) {
      if (isContextCanceled(ctx) || !base::Sleep(ctx, delay, *settings_.clock)) return {};
      Loggers().Logger().Debug("Calling ReadNextEvents");
      auto [read, cancel] = base::WithTimeout(ctx, settings_.readTimeout, *settings_.clock);
      tele_->readNextEventsInc();
      auto [events, err] = eventHistCollector_->ReadNextEvents(read, readNextPageSize);
      // Taken before cancel() for the same reason as in executeWaitForEvents().
      bool ended = static_cast<bool>(read.Err());
      cancel();
      if (!err) {
        page = std::move(events);
        break;
      }
      tele_->readNextEventsErrorInc();
      // A read cut off by its own time limit or by the tracker's stop is not counted. After a
      // stop, the check at the top of the loop then returns without an error.
      if (ended) {
        Loggers().Logger().Debug("Context canceled while executing ReadNextEvents, retrying");
        tele_->readNextEventsCtxCanceledInc();
        continue;
      }
      Loggers().Logger().Error(
          "Error while executing ReadNextEvents, we might have dropped events: " + err.Text());
      if (budget == 0)
        return base::Error::New("Exhausted the max number of ReadNextEvents retries");
      --budget;
      delay = settings_.readRetryDelay;
    }
    // The count is taken now because the page is moved into the callback before the last
    // comparison needs it.
    const auto n = static_cast<std::int64_t>(page.size());
    tele_->sltEventsUpdate(n);
    if (n == 0) return {};
    // A page larger than was asked for is not handed on; it ends the pass with an error.
    if (n > readNextPageSize) {
      return base::Error::New("Length of []sltEvents " + std::to_string(n) +
                              "is more than the readNextPageSize " +
                              std::to_string(readNextPageSize));
    }
    callback(std::move(page));
    // A full page may have more behind it, while a short one is the last. With a page size of
    // 1000, 2300 new events take reads of 1000, 1000 and 300, and exactly 1000 take a second read
    // that comes back empty.
    if (n < readNextPageSize) return {};
  }
}

}  // namespace peldor::slthelper
