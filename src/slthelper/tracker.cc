/*
 * Reads the server's events in repeated passes on the tracker's own thread and gives converted
 * batches to one consumer through a bounded queue. processGetEvents repeats executeGetEvents,
 * whose listener is given handOver as the callback for its pages; handOver converts a page, then
 * sends it without waiting for room. The consumer first claims the queue and then turns the filter
 * on, since pages are discarded while it is off. Cancelling the context ends the loop, and the
 * queue closes after the last pass.
 */
#include "slthelper/tracker.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "base/sync/timer.h"
#include "slthelper/logger.h"
#include "util/nil_value.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;

class entityTracker final : public EntityTracker {
 public:
  // The helper is dereferenced in the initialiser list, so a null one has to be stopped before
  // this runs, as newTrackerWithListener does.
  entityTracker(const base::Context& ctx, std::shared_ptr<trackerHelper> helper,
                std::shared_ptr<eventsListener> listener,
                util::recoverable::ActionOnPanic actionOnPanic, trackerSettings settings)
      : entityTrackerHelper_(std::move(helper)),
        eventsListener_(std::move(listener)),
        eventsChannel_(
            static_cast<std::size_t>(entityTrackerHelper_->getConfiguration().channelSize)),
        actionOnPanic_(std::move(actionOnPanic)),
        tele_(newTelemetry(entityTrackerHelper_->getEntityType().str())),
        settings_(settings) {
    auto [own, cancel] = base::WithCancel(ctx);
    ctx_ = own;
    cancel_ = cancel;
    Loggers().Logger().Debug("Completed Generic Tracker configuration");
    // Started last, because the new thread reads ctx_, the channel and other members at once.
    task_ = std::jthread([this] { processGetEvents(); });
  }

  // The task stops with the tracker: it uses the tracker's members to its last step.
  ~entityTracker() override {
    // Cancel before join: the loop leaves only once its context is done, so the reverse order
    // could wait forever.
    cancel_();
    if (task_.joinable()) task_.join();
  }

  base::Chan<trackerEventBatch> ClaimEventsChannel() override {
    std::lock_guard lock(inUseMux_);
    if (trackerInUse_) Loggers().Logger().Fatal("Tracker is already in use");
    trackerInUse_ = true;
    return eventsChannel_;
  }

  void SetFilter(bool filter) override {
    std::lock_guard lock(inUseMux_);
    if (!trackerInUse_) {
      Loggers().Logger().Fatal("EntityTracker Filter set without getting the eventsChannel");
    }
    filter_.store(filter);
  }

 private:
  void processGetEvents() {
    auto pass = util::recoverable::Func(
        [this] {
          if (base::Error err = executeGetEvents()) {
            Loggers().Logger().Error(err.Text());
            tele_->getEventsErrorInc();
          }
        },
        actionOnPanic_);
    base::Duration delay{0};
    while (!isContextCanceled(ctx_) && base::Sleep(ctx_, delay, *settings_.clock)) {
      pass();
      delay = settings_.passDelay;
    }
    Loggers().Logger().Info("Entity tracker cancelled");
    // Closed by the sending thread itself after its last pass, so no TrySend can follow the close.
    eventsChannel_.Close();
  }

  base::Error executeGetEvents() {
    // The collectors go however the pass ends, a panic unwinding through it included.
    struct destroyOnExit {
      eventsListener& listener;
      ~destroyOnExit() { listener.destroy(); }
    } guard{*eventsListener_};
    // The guard already exists here, so destroy also runs when create fails.
    if (base::Error err = eventsListener_->create(ctx_, entityTrackerHelper_->getEventsList())) {
      return err;
    }
    Loggers().Logger().Debug("Initialized sltEventsListener successfully");
    return eventsListener_->waitForEventsLoop(
        ctx_, entityTrackerHelper_->getConfiguration().readNextPageSize,
        [this](std::vector<types::BaseEvent> page) { handOver(std::move(page)); });
  }

  void handOver(std::vector<types::BaseEvent> page) {
    // With the filter off the page is discarded without a log line or a metric. The flag is read
    // once per page, so a change made during a page takes effect with the next.
    if (!filter_.load()) return;
    trackerEventBatch batch;
    batch.reserve(page.size());
    for (const types::BaseEvent& event : page) {
      // Cancellation drops the whole batch, including events already converted, rather than
      // sending a part of it.
      if (isContextCanceled(ctx_)) return;
      auto [converted, err] = entityTrackerHelper_->convertToTrackerEvent(event);
      if (err) {
        Loggers().Logger().Error(err.Text());
        tele_->wrongEventsInc();
        continue;
      }
      batch.push_back(std::move(converted));
    }
    if (isContextCanceled(ctx_)) return;
    // Taken before the batch is moved from, when its size can still be relied on. With 5 events
    // and 1 failed conversion n is 4: a successful send records 4, a full queue adds 1 overflow
    // and 4 dropped events. If no event converted, an empty batch is still offered.
    const auto n = static_cast<std::int64_t>(batch.size());
    if (eventsChannel_.TrySend(std::move(batch))) {
      tele_->trackerEventsUpdate(n);
      return;
    }
    Loggers().Logger().Error("Dropping a slice of TrackerEvents as the eventsChannel is full");
    tele_->eventChanOverflowInc();
    tele_->droppedEventsInc(n);
  }

  // The channel and the metrics are built from the helper, so it has to stay declared before them.
  const std::shared_ptr<trackerHelper> entityTrackerHelper_;
  const std::shared_ptr<eventsListener> eventsListener_;
  const base::Chan<trackerEventBatch> eventsChannel_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  const std::shared_ptr<telemetry> tele_;
  const trackerSettings settings_;
  std::atomic<bool> filter_ = false;
  std::mutex inUseMux_;
  bool trackerInUse_ = false;
  base::Context ctx_ = base::Context::Background();
  base::CancelFunc cancel_;
  std::jthread task_;
};

}  // namespace

void fatalBadParameters() {
  Loggers().Logger().Error("Error: Bad parameters");
  Loggers().Logger().Fatal("Error: Bad parameters");
}

std::shared_ptr<EntityTracker> newTrackerWithListener(
    const base::Context& ctx, std::shared_ptr<trackerHelper> helper,
    std::shared_ptr<eventsListener> listener, util::recoverable::ActionOnPanic actionOnPanic,
    trackerSettings settings) {
  if (util::IsAnyNilValue(helper, listener, actionOnPanic)) fatalBadParameters();
  return std::make_shared<entityTracker>(ctx, std::move(helper), std::move(listener),
                                         std::move(actionOnPanic), settings);
}

}  // namespace peldor::slthelper
